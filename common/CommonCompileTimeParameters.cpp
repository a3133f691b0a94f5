#include "CommonCompileTimeParameters.h"
