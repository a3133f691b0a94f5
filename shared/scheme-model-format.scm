;;; Scheme model files: the module each model file runs in. Loaded once at
;;; start-up, after the gl- primitives and their constants are defined.
;;;
;;; A model file comes from the world host, so it never runs at the top
;;; level: each file gets a fresh module that offers the language (the pure
;;; and the mutating bindings of (ice-9 sandbox), `set!', string ports and the
;;; reading and writing on them), the gl- primitives and constants, the state
;;; variables and default `initialize' and `finalize' procedures, and nothing
;;; that reaches outside (no files, no processes, no network, no top-level
;;; variables). While model code runs, the current ports are void ports.
;;; The module holds copies of its bindings, not the variables of the
;;; modules they come from, so a `set!' changes nothing outside it. Its
;;; definitions stay in its module, so `size', `draw', `initialize' and
;;; `finalize' are the file's own.
;;;
;;; What a model's code may spend is not bounded here: the viewer runs every
;;; model load in a process of its own, bounded by the system.

(use-modules (ice-9 sandbox) (ice-9 textual-ports) (srfi srfi-1))

;; The animation states' `-state' variables come from utility.scm.

;; Besides the sandbox's bindings: `set!', and the port procedures, of
;; which it offers none; with the current ports void, they reach only
;; string ports.
(define model-file-more-bindings
  '(((guile)
     set! display eof-object? force-output format newline read simple-format
     write write-char)
    ((ice-9 ports)
     char-ready? current-error-port current-input-port current-output-port
     eof-object? input-port? output-port? peek-char port? read-char
     the-eof-object call-with-input-string call-with-output-string
     with-input-from-string with-output-to-string)))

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

;; Every binding a model file gets, as (name . value), taken once.
(define model-file-values
  (append
   (append-map (lambda (import-set)
                 (let ((interface (resolve-interface (car import-set))))
                   (map (lambda (name) (cons name (module-ref interface name)))
                        (cdr import-set))))
               (append all-pure-and-impure-bindings model-file-more-bindings))
   (map (lambda (name) (cons name (module-ref (current-module) name)))
        model-file-shared-names)
   (list (cons 'initialize (lambda () #t))
         (cons 'finalize (lambda () #t)))))

(define (make-model-file-module)
  (let ((module (make-fresh-user-module)))
    (purify-module! module)
    (for-each (lambda (binding) (module-define! module (car binding) (cdr binding)))
              model-file-values)
    module))

(define void-input (%make-void-port "r"))
(define void-output (%make-void-port "w"))

(define (with-void-ports thunk)
  (with-input-from-port void-input
    (lambda ()
      (with-output-to-port void-output
        (lambda () (with-error-to-port void-output thunk))))))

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
              (with-void-ports (lambda () (eval form module))))
            (read-model-file file-name)))

(define (model-file-ref module name)
  (let ((variable (module-variable module name)))
    (if (and variable (variable-bound? variable))
        (variable-ref variable)
        (error "not defined by the model file:" name))))

(define (call-model-file-procedure procedure arguments)
  (with-void-ports (lambda () (apply procedure arguments))))
