// The interpreter's start-up, seen from outside: programs run as processes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string const probes = std::string(ORVANE_BINARY_DIR) + "/tests/unit/scheme-startup/";

// `status` is the raw value from `waitpid` and has to be taken apart with the `WIFEXITED` family
// of macros.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

std::string contents(std::string const& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the program with a fresh home directory and the given arguments.
Outcome run(std::string const& program, std::string const& home, std::vector<std::string> arguments) {
  std::string const out = home + "/stdout", err = home + "/stderr";
  pid_t const child = fork();
  if (child == 0) {
    // These changes happen in the child and leave the test process alone. Without `XDG_CACHE_HOME`
    // a cache would go under the fresh home, where the test looks for it, and an inherited
    // `GUILE_AUTO_COMPILE` could switch compilation off and hide it.
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CACHE_HOME");
    unsetenv("GUILE_AUTO_COMPILE");
    // 100 means the redirection failed and 101 below that the program could not be started, so
    // neither passes for a status the tests expect.
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(100);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto& argument : arguments) argv.push_back(argument.data());
    // `execv` needs a null pointer at the end of the list.
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(101);
  }
  int status = 0;
  // The output files are read only after the child has ended, when they are complete.
  waitpid(child, &status, 0);
  return {status, contents(out), contents(err)};
}

class SchemeStartup : public ::testing::Test {
protected:
  void SetUp() override {
    // `mkdtemp` writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char directory[] = "/tmp/scheme-startup-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    home = directory;
  }
  void TearDown() override { std::system(("rm -rf '" + home + "'").c_str()); }
  std::string home;
};

}  // namespace

TEST_F(SchemeStartup, LoadingNeverCompiles) {
  std::string const script = home + "/script.scm";
  std::ofstream(script) << "(define (square x) (* x x))\n(define loaded-result (square 12))\n";
  Outcome const result = run(probes + "scheme_startup_probe", home, {script});
  ASSERT_TRUE(WIFEXITED(result.status));
  EXPECT_EQ(WEXITSTATUS(result.status), 0) << result.err;
  EXPECT_EQ(result.out, "main reached\n144\n");
  // The stem matches "compiling" as well as "compiled", so a message about either fails the test.
  EXPECT_EQ(result.err.find("compil"), std::string::npos) << result.err;
  struct stat info;
  EXPECT_NE(stat((home + "/.cache").c_str(), &info), 0) << "something was written under ~/.cache";
}

TEST_F(SchemeStartup, MissingUtilityFileStopsTheProgramBeforeMain) {
  Outcome const result = run(probes + "scheme_startup_probe_without_shared", home, {});
  ASSERT_TRUE(WIFEXITED(result.status));
  // A status of 1 with a message is an orderly stop; a crash would already fail the `WIFEXITED`
  // check.
  EXPECT_EQ(WEXITSTATUS(result.status), 1);
  EXPECT_EQ(result.out.find("main reached"), std::string::npos);
  EXPECT_NE(result.err.find("FATAL: "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("utility.scm"), std::string::npos) << result.err;
}
