;;; Procedures that every program's native code relies on, loaded at start-up
;;; before main. Errors are reported as exception records, (exception . description),
;;; where the description is a one-element list ((key . arguments)) holding the
;;; key and the arguments of the error that was raised.

(use-modules ((system vm vm) #:select (call-with-stack-overflow-handler)))

;; Words of interpreter stack that one protected evaluation may use; runaway
;; recursion ends here with a stack-overflow error instead of eating all memory.
(define evaluation-stack-limit (* 4 1024 1024))

(define (error->exception-record key . arguments)
  (cons 'exception (list (cons key arguments))))

(define (call-with-stack-limit thunk)
  (call-with-stack-overflow-handler evaluation-stack-limit
    thunk
    (lambda ()
      (throw 'stack-overflow #f "Stack overflow" '() #f))))

(define (skip-blanks-and-comments port)
  (let ((c (peek-char port)))
    (cond ((eof-object? c) c)
          ((char-whitespace? c) (read-char port) (skip-blanks-and-comments port))
          ((char=? c #\;) (skip-line port) (skip-blanks-and-comments port))
          (else c))))

(define (skip-line port)
  (let ((c (read-char port)))
    (unless (or (eof-object? c) (char=? c #\newline))
      (skip-line port))))

;; Reads and evaluates the forms of a file in order, as load does; #t when
;; all went well. An error gives (line (key . arguments)): the line, from 1,
;; at which the form being read or evaluated begins, #f before the first.
(define (load-reporting-line file-name)
  (let ((line #f))
    (catch #t
      (lambda ()
        (call-with-stack-limit
          (lambda ()
            ;; The full name, as load gives it: a load inside the file
            ;; finds its files beside it.
            (call-with-input-file (canonicalize-path file-name)
              (lambda (port)
                (let loop ()
                  (skip-blanks-and-comments port)
                  (set! line (+ 1 (port-line port)))
                  (let ((form (read port)))
                    (unless (eof-object? form)
                      (primitive-eval form)
                      (loop))))))))
        #t)
      (lambda (key . arguments)
        (list line (cons key arguments))))))

(define (call-protected thunk)
  (catch #t
    (lambda () (call-with-stack-limit thunk))
    error->exception-record))

(define (safe-eval datum)
  (call-protected (lambda () (primitive-eval datum))))

;; For native callers that catch errors themselves: the stack limit alone.
(define (apply-with-stack-limit procedure arguments)
  (call-with-stack-limit (lambda () (apply procedure arguments))))

;; The bounds check runs before the reader, whose recursion would crash the
;; process on deeply nested text and whose cost grows much faster than the
;; text with a number's digits or an array's rank.
(define (read-protected text every-datum? reader)
  (let ((refusal (s-expression-text-refusal text every-datum?)))
    (if refusal
        (error->exception-record 'read-error "parse-s-expression-from-string"
                                 refusal '() #f)
        (catch #t
          (lambda () (reader (open-input-string text)))
          error->exception-record))))

(define (parse-s-expression-from-string text)
  (read-protected text #f
    (lambda (port)
      (let ((datum (read port)))
        (if (eof-object? datum)
            (error->exception-record 'read-error "parse-s-expression-from-string"
                                     "no datum in the text" '() #f)
            datum)))))

(define (parse-s-expressions-from-string text)
  (read-protected text #t
    (lambda (port)
      (let loop ((data '()))
        (let ((datum (read port)))
          (if (eof-object? datum)
              (reverse! data)
              (loop (cons datum data))))))))

(define (pretty-print-to-string datum)
  (let ((pretty-print (module-ref (resolve-interface '(ice-9 pretty-print))
                                  'pretty-print)))
    (call-with-output-string
      (lambda (port) (pretty-print datum port)))))

;;; Native objects: the binding records each cell's type name under this property.

(define c++-smob-type (make-object-property))

(define (c++-smob->type smob)
  (c++-smob-type smob))

;;; The S-expression form of XML elements: (tag ((name "value") ...) child ...).

(define (xml-attribute? attribute)
  (and (list? attribute)
       (= (length attribute) 2)
       (symbol? (car attribute))
       (string? (cadr attribute))))

(define (xml-element? datum)
  (and (list? datum)
       (>= (length datum) 2)
       (symbol? (car datum))
       (list? (cadr datum))
       (and-map xml-attribute? (cadr datum))))

;; The writer prints exact integers as C ints and reals as doubles.
(define (xml-able? datum)
  (cond ((string? datum) #t)
        ((and (number? datum) (exact? datum))
         (and (integer? datum) (<= -2147483648 datum 2147483647)))
        ((number? datum) (real? datum))
        ((xml-element? datum) (and-map xml-able? (cddr datum)))
        (else #f)))

;;; List helpers of the world host's object types and agenda.

(define (is-in? element list)
  (if (member element list) #t #f))

(define (without element list)
  (let loop ((rest list) (kept '()))
    (cond ((null? rest) (reverse! kept))
          ((equal? (car rest) element) (loop (cdr rest) kept))
          (else (loop (cdr rest) (cons (car rest) kept))))))

;;; Animation states: one bit each, the values that update messages carry.

(define stand-state 1)
(define run-state 2)
(define attack-state 4)
(define pain-state 8)
(define jump-state 16)
(define flip-state 32)
(define salute-state 64)
(define taunt-state 128)
(define wave-state 256)
(define point-state 512)
(define crstand-state 1024)
(define crwalk-state 2048)
(define crattack-state 4096)
(define crpain-state 8192)
(define crdeath-state 16384)
(define death1-state 32768)
(define death2-state 65536)
(define death3-state 131072)
