;;; Scheme model files: the sandbox that each model file runs in. Loaded once
;;; at start-up, after the gl- primitives and their constants are defined.
;;;
;;; A model file comes from the world host, so it never runs at the top level:
;;; each file gets a fresh module that offers the pure bindings of
;;; (ice-9 sandbox), the gl- primitives and constants, the state variables and
;;; default `initialize' and `finalize' procedures, and nothing else (no files,
;;; no processes, no top-level variables). Its definitions stay in its module,
;;; so `size', `draw', `initialize' and `finalize' are the file's own. Every
;;; top-level form and every call of its procedures runs under time and
;;; allocation limits.

(use-modules (ice-9 sandbox) (ice-9 textual-ports))

;; The animation states' `-state' variables come from utility.scm.

;; Limits of one evaluation: a top-level form of a model file, or one call of
;; its initialize, draw or finalize.
(define model-file-time-limit 1)                 ; seconds
(define model-file-allocation-limit (* 64 1024 1024)) ; bytes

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

;; What a model file sees besides the pure bindings. The values are copied
;; into an interface of their own, so a model file cannot rebind them for
;; the files after it.
(define model-file-interface
  (let ((interface (make-module)))
    (for-each (lambda (name)
                (module-define! interface name (module-ref (current-module) name)))
              model-file-shared-names)
    (module-define! interface 'initialize (lambda () #t))
    (module-define! interface 'finalize (lambda () #t))
    interface))

(define (make-model-file-module)
  (let ((module (make-sandbox-module all-pure-bindings)))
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
              (eval-in-sandbox form
                               #:module module
                               #:sever-module? #f
                               #:time-limit model-file-time-limit
                               #:allocation-limit model-file-allocation-limit))
            (read-model-file file-name)))

(define (model-file-ref module name)
  (let ((variable (module-variable module name)))
    (if (and variable (variable-bound? variable))
        (variable-ref variable)
        (error "not defined by the model file:" name))))

(define (call-model-file-procedure procedure arguments)
  (call-with-time-and-allocation-limits
   model-file-time-limit model-file-allocation-limit
   (lambda () (apply procedure arguments))))
