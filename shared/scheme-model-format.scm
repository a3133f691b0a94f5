;;; Scheme model files: the sandbox that each model file runs in. Loaded once
;;; at start-up, after the gl- primitives and their constants are defined.
;;;
;;; A model file comes from the world host, so it never runs at the top level:
;;; each file gets a fresh module that offers the pure bindings of
;;; (ice-9 sandbox), the gl- primitives and constants, the state variables and
;;; default `initialize' and `finalize' procedures, and nothing else (no files,
;;; no processes, no top-level variables). Its definitions stay in its module,
;;; so `size', `draw', `initialize' and `finalize' are the file's own.
;;;
;;; All the model code of one model load (every file of a model archive: its
;;; top-level forms, initialize, each frame's draw and finalize) shares one
;;; budget of time and allocation. The first overrun spends the budget: the
;;; evaluation stops with a `model-budget-exceeded' error that the model
;;; cannot catch, and the load is abandoned. The primitives that would run
;;; long or allocate much without a safe point, where the sandbox's limits
;;; cannot stop them, are offered bounded: a request over the budget, or an
;;; exact number over its size, is refused before it starts.

(use-modules (ice-9 sandbox) (ice-9 textual-ports) (srfi srfi-4)
             ((rnrs io ports) #:select (make-custom-textual-output-port)))

;; The animation states' `-state' variables come from utility.scm.

;; The budget of one model load: the time its code runs, and the memory it
;; keeps (what its code allocates and still holds when the collector asks).
(define model-load-time-budget 3)                       ; seconds
(define model-load-memory-budget (* 64 1024 1024))      ; bytes
;; What one evaluation may allocate, kept or not.
(define model-evaluation-allocation-limit (* 64 1024 1024)) ; bytes
;; Exact numbers stay below this many bits (numerator and denominator
;; together), far above what drawing needs and far below what stalls.
(define model-number-bits-limit 65536)
;; Character comparisons that one naive substring search may make.
(define model-substring-search-limit (expt 2 24))

;;; The budget of the load under way.

(define (gc-stat name) (assq-ref (gc-stats) name))
(define (bytes-allocated) (gc-stat 'heap-total-allocated))
(define (bytes-live) (- (gc-stat 'heap-size) (gc-stat 'heap-free-size)))

(define budget-seconds-left model-load-time-budget)
(define budget-overrun #f)            ; what spent the budget, or #f
;; The memory kept is measured after a collection, and counted from there
;; as if all that is allocated since were kept.
(define live-at-start 0)
(define kept-at-measure 0)
(define allocated-at-measure 0)

(define (measure-kept-memory!)
  (gc)
  (set! kept-at-measure (- (bytes-live) live-at-start))
  (set! allocated-at-measure (bytes-allocated)))

(define (start-model-load-budget)
  (set! budget-seconds-left model-load-time-budget)
  (set! budget-overrun #f)
  (gc)
  (set! live-at-start (bytes-live))
  (set! kept-at-measure 0)
  (set! allocated-at-measure (bytes-allocated)))

(define (model-load-budget-overrun) budget-overrun)

(define (spend-model-load-budget! what)
  (unless budget-overrun (set! budget-overrun what)))

(define (raise-model-budget-exceeded)
  (scm-error 'model-budget-exceeded "model load" "~A" (list budget-overrun) #f))

(define (kept-at-most) (+ kept-at-measure (- (bytes-allocated) allocated-at-measure)))

;; Whether `bytes' more can be kept; a collection tells when the estimate
;; says no.
(define (memory-left-for? bytes)
  (or (<= (+ (kept-at-most) bytes) model-load-memory-budget)
      (begin
        (measure-kept-memory!)
        (<= (+ kept-at-measure bytes) model-load-memory-budget))))

;; Runs model code within what is left of the budget; once the budget is
;; spent, no model code of this load runs any more.
(define (within-model-load-budget thunk)
  (when budget-overrun (raise-model-budget-exceeded))
  (let* ((started (get-internal-real-time))
         (charge! (lambda ()
                    (set! budget-seconds-left
                      (- budget-seconds-left
                         (/ (- (get-internal-real-time) started) internal-time-units-per-second 1.0)))
                    (cond ((<= budget-seconds-left 0) (spend-model-load-budget! "its code ran out of time"))
                          ((not (memory-left-for? 0)) (spend-model-load-budget! "its code ran out of memory")))))
         (result
          (catch #t
            (lambda ()
              (call-with-time-and-allocation-limits budget-seconds-left model-evaluation-allocation-limit thunk))
            (lambda (key . arguments)
              (charge!)
              (when (eq? key 'limit-exceeded)
                (spend-model-load-budget! (if (equal? arguments '("with-resource-limits" "Time limit exceeded" () #f))
                                              "its code ran out of time"
                                              "its code ran out of memory")))
              (if budget-overrun
                  (raise-model-budget-exceeded)
                  (apply throw key arguments))))))
    (charge!)
    (when budget-overrun (raise-model-budget-exceeded))
    result))

;;; Bounded primitives.

(define (refuse who what)
  (spend-model-load-budget! what)
  (scm-error 'model-budget-exceeded who "~A" (list what) #f))

(define (require-bytes who bytes)
  (unless (memory-left-for? bytes)
    (refuse who "its code asked for more memory than its budget")))

(define (count-of n) (if (and (exact-integer? n) (positive? n)) n 0))

;; An allocator whose first argument is a count of `bytes-each' bytes.
(define (counted who allocate bytes-each)
  (lambda (n . rest)
    (require-bytes who (* (count-of n) bytes-each))
    (apply allocate n rest)))

(define (dimensions-count dimensions)
  (fold-left (lambda (product d)
               (* product (cond ((exact-integer? d) (max d 0))
                                ((and (list? d) (= (length d) 2) (exact-integer? (car d))
                                      (exact-integer? (cadr d)))
                                 (max 0 (+ 1 (- (cadr d) (car d)))))
                                (else 0))))
             1 dimensions))

(define (fold-left f initial items)
  (if (pair? items) (fold-left f (f initial (car items)) (cdr items)) initial))

;; Arrays and hash tables: `dimensions-at' says where the sizes begin.
(define (dimensioned who allocate dimensions-at)
  (lambda arguments
    (let ((dimensions (if (> (length arguments) dimensions-at) (list-tail arguments dimensions-at) '())))
      (require-bytes who (* 8 (dimensions-count dimensions))))
    (apply allocate arguments)))

(define (characters-of s) (if (string? s) (string-length s) 0))

;; Joining procedures whose result is as long as their parts together,
;; which may all be one shared part.
(define (joined who join measure)
  (lambda arguments
    (require-bytes who (* 4 (apply + (map measure arguments))))
    (apply join arguments)))

(define (list-characters l)
  (if (list? l) (apply + (map characters-of l)) 0))

(define (string-join-bounded strings . rest)
  (let ((delimiter (if (pair? rest) (characters-of (car rest)) 1))
        (parts (if (list? strings) (length strings) 0)))
    (require-bytes "string-join" (* 4 (+ (list-characters strings) (* delimiter parts)))))
  (apply string-join strings rest))

;; The lists but the last are copied; counting stops at the budget.
(define (append-bounded . lists)
  (let count ((rest lists) (cells 0))
    (when (and (pair? rest) (pair? (cdr rest)))
      (let ((cells (+ cells (if (list? (car rest)) (length (car rest)) 0))))
        (if (> (* 16 cells) model-load-memory-budget)
            (require-bytes "append" (* 16 cells))
            (count (cdr rest) cells)))))
  (apply append lists))

(define (padded who pad)
  (lambda (s n . rest)
    (require-bytes who (* 4 (count-of n)))
    (apply pad s n rest)))

(define (xsubstring-bounded s from . rest)
  (when (and (pair? rest) (exact-integer? from) (exact-integer? (car rest)))
    (require-bytes "xsubstring" (* 4 (max 0 (- (car rest) from)))))
  (apply xsubstring s from rest))

(define (string-tabulate-bounded procedure n)
  (require-bytes "string-tabulate" (* 4 (count-of n)))
  (string-tabulate procedure n))

;; The printer walks shared structure once per path, so its text is
;; measured while it is written: each character costs its place in the
;; port's growing buffer and in the string made of it.
(define (object->string-bounded object . rest)
  (let* ((written 0)
         (output (open-output-string))
         (port (make-custom-textual-output-port
                "object->string"
                (lambda (text start count)
                  (set! written (+ written count))
                  (require-bytes "object->string" (* 16 written))
                  (put-string output text start count)
                  count)
                #f #f #f)))
    (if (pair? rest) ((car rest) object port) (write object port))
    (close-port port)
    (get-output-string output)))

(define (searched who search)
  (lambda (s1 s2 . rest)
    (when (> (* (characters-of s1) (characters-of s2)) model-substring-search-limit)
      (refuse who "its code searched too long a string"))
    (apply search s1 s2 rest)))

;; Exact numbers: the bits of numerator and denominator; 0 for the others.
(define (exact-bits x)
  (cond ((exact-integer? x) (integer-length x))
        ((and (number? x) (exact? x))
         (+ (integer-length (numerator x)) (integer-length (denominator x))))
        (else 0)))

(define (require-bits who bits)
  (when (> bits model-number-bits-limit)
    (refuse who "its code made too large a number")))

;; Sums, products and quotients of exact numbers have at most as many bits
;; as their arguments together.
(define (bits-bounded who operation)
  (lambda arguments
    (require-bits who (apply + (map exact-bits arguments)))
    (apply operation arguments)))

(define (power-bits base exponent)
  (if (and (number? base) (exact? base) (exact-integer? exponent)
           (not (memv base '(0 1 -1))))
      (* (exact-bits base) (abs exponent))
      0))

(define (powered who power)
  (lambda (base exponent)
    (require-bits who (power-bits base exponent))
    (power base exponent)))

(define (shifted who shift)
  (lambda (n count . rest)
    (when (and (exact-integer? n) (exact-integer? count) (positive? count))
      (require-bits who (+ (integer-length n) count)))
    (apply shift n count rest)))

(define (bit-extract-bounded n start end)
  (when (and (exact-integer? start) (exact-integer? end))
    (require-bits "bit-extract" (- end start)))
  (bit-extract n start end))

;; Digits stand for at most four bits each up to radix 16.
(define (string->number-bounded text . rest)
  (when (string? text)
    (require-bits "string->number" (* 4 (string-length text))))
  (apply string->number text rest))

(define model-file-bounded-bindings
  `((make-vector . ,(counted "make-vector" make-vector 8))
    (make-list . ,(counted "make-list" make-list 16))
    (iota . ,(counted "iota" iota 32))
    (make-string . ,(counted "make-string" make-string 4))
    (make-bitvector . ,(counted "make-bitvector" make-bitvector 1/8))
    (make-u8vector . ,(counted "make-u8vector" make-u8vector 1))
    (make-s8vector . ,(counted "make-s8vector" make-s8vector 1))
    (make-u16vector . ,(counted "make-u16vector" make-u16vector 2))
    (make-s16vector . ,(counted "make-s16vector" make-s16vector 2))
    (make-u32vector . ,(counted "make-u32vector" make-u32vector 4))
    (make-s32vector . ,(counted "make-s32vector" make-s32vector 4))
    (make-u64vector . ,(counted "make-u64vector" make-u64vector 8))
    (make-s64vector . ,(counted "make-s64vector" make-s64vector 8))
    (make-f32vector . ,(counted "make-f32vector" make-f32vector 4))
    (make-f64vector . ,(counted "make-f64vector" make-f64vector 8))
    (make-array . ,(dimensioned "make-array" make-array 1))
    (make-typed-array . ,(dimensioned "make-typed-array" make-typed-array 2))
    (make-hash-table . ,(dimensioned "make-hash-table" make-hash-table 0))
    (make-weak-key-hash-table . ,(dimensioned "make-weak-key-hash-table" make-weak-key-hash-table 0))
    (make-weak-value-hash-table . ,(dimensioned "make-weak-value-hash-table" make-weak-value-hash-table 0))
    (make-doubly-weak-hash-table . ,(dimensioned "make-doubly-weak-hash-table" make-doubly-weak-hash-table 0))
    (string-append . ,(joined "string-append" string-append characters-of))
    (string-append/shared . ,(joined "string-append/shared" string-append/shared characters-of))
    (string-concatenate . ,(joined "string-concatenate" string-concatenate list-characters))
    (string-concatenate/shared . ,(joined "string-concatenate/shared" string-concatenate/shared list-characters))
    (string-concatenate-reverse . ,(joined "string-concatenate-reverse" string-concatenate-reverse list-characters))
    (string-concatenate-reverse/shared
     . ,(joined "string-concatenate-reverse/shared" string-concatenate-reverse/shared list-characters))
    (symbol-append . ,(joined "symbol-append" symbol-append
                              (lambda (s) (if (symbol? s) (string-length (symbol->string s)) 0))))
    (string-join . ,string-join-bounded)
    (append . ,append-bounded)
    (string-pad . ,(padded "string-pad" string-pad))
    (string-pad-right . ,(padded "string-pad-right" string-pad-right))
    (xsubstring . ,xsubstring-bounded)
    (string-tabulate . ,string-tabulate-bounded)
    (object->string . ,object->string-bounded)
    (string-contains . ,(searched "string-contains" string-contains))
    (string-contains-ci . ,(searched "string-contains-ci" string-contains-ci))
    (+ . ,(bits-bounded "+" +))
    (- . ,(bits-bounded "-" -))
    (* . ,(bits-bounded "*" *))
    (/ . ,(bits-bounded "/" /))
    (lcm . ,(bits-bounded "lcm" lcm))
    (expt . ,(powered "expt" expt))
    (integer-expt . ,(powered "integer-expt" integer-expt))
    (ash . ,(shifted "ash" ash))
    (round-ash . ,(shifted "round-ash" round-ash))
    (bit-extract . ,bit-extract-bounded)
    (string->number . ,string->number-bounded)))

(define model-file-shared-names
  '(gl_polygon gl_quads gl_quad_strip gl_points gl_triangles gl_lines
    gl_line_loop gl_triangle_fan gl_texture_2d gl_lighting gl_blend
    gl_cull_face gl_depth_test gl_color_material gl_flat gl_smooth gl_front
    gl_back gl_front_and_back gl_emission gl_ambient gl_diffuse gl_specular
    gl_ambient_and_diffuse gl_all_attrib_bits
    gl-color gl-normal gl-tex-coord gl-vertex gl-begin gl-end gl-enable
    gl-disable gl-shade-model gl-push-matrix gl-pop-matrix gl-load-identity
    gl-translate gl-rotate gl-scale gl-push-attrib gl-pop-attrib
    gl-bind-texture gl-material-shininess gl-material-ambient
    gl-material-specular gl-material-diffuse gl-material-emission
    gl-material-ambient-and-diffuse gl-color-material gl-enable-all-lights
    stand-state run-state attack-state pain-state jump-state flip-state
    salute-state taunt-state wave-state point-state crstand-state
    crwalk-state crattack-state crpain-state crdeath-state death1-state
    death2-state death3-state))

;; What a model file sees besides the pure bindings, and the bounded forms
;; of some of them. The values are copied into an interface of their own, so
;; a model file cannot rebind them for the files after it.
(define model-file-interface
  (let ((interface (make-module)))
    (for-each (lambda (name)
                (module-define! interface name (module-ref (current-module) name)))
              model-file-shared-names)
    (for-each (lambda (binding)
                (module-define! interface (car binding) (cdr binding)))
              model-file-bounded-bindings)
    (module-define! interface 'initialize (lambda () #t))
    (module-define! interface 'finalize (lambda () #t))
    interface))

;; The pure bindings but those offered bounded.
(define model-file-pure-bindings
  (map (lambda (import-set)
         (cons (car import-set)
               (filter (lambda (name) (not (assq name model-file-bounded-bindings)))
                       (cdr import-set))))
       all-pure-bindings))

(define (make-model-file-module)
  (let ((module (make-sandbox-module model-file-pure-bindings)))
    (module-use! module model-file-interface)
    module))

(define (read-model-file file-name)
  (let ((forms (parse-s-expressions-from-string
                (call-with-input-file file-name
                  (lambda (port)
                    (set-port-encoding! port "ISO-8859-1")
                    (get-string-all port))))))
    (if (and (pair? forms) (eq? (car forms) 'exception))
        (apply throw (cadr forms))
        forms)))

(define (load-model-file module file-name)
  (for-each (lambda (form)
              (within-model-load-budget (lambda () (eval form module))))
            (read-model-file file-name)))

(define (model-file-ref module name)
  (let ((variable (module-variable module name)))
    (if (and variable (variable-bound? variable))
        (variable-ref variable)
        (error "not defined by the model file:" name))))

(define (call-model-file-procedure procedure arguments)
  (within-model-load-budget (lambda () (apply procedure arguments))))
