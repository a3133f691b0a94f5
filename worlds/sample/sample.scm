;; The sample world's behaviour. Loaded by the utility script after every
;; initial object exists, so the set-up at the end may use them all.

(define sample-width 40)
(define sample-depth 40)
(define sample-speed 3)

(define (sample-objects-of-kind kind)
  (let loop ((objects (alive-objects)) (found '()))
    (cond ((null? objects) (reverse found))
          ((and (does-object-exist? (object->id (car objects)))
                (eq? (object-property (car objects) 'kind) kind))
           (loop (cdr objects) (cons (car objects) found)))
          (else (loop (cdr objects) found)))))

(define (sample-console text r g b)
  (list 'display-in-console text r g b))

;; The world object greets every new viewer.
(define (sample-greet world)
  (answer (sample-console "Welcome to the sample world. Choose a role to play." 0.0 1.0 0.0)))

;; A ball turns back from a wall of the world box before it touches it: on
;; each axis on which it would reach the wall within the next two cycles.
(define sample-wall-lookahead (* 2 server-cycle-length))

(define (sample-turned-from-walls speed position half-size limit)
  (let ((ahead (+ position (* speed sample-wall-lookahead))))
    (if (or (and (< speed 0) (< (- ahead half-size) 0))
            (and (> speed 0) (> (+ ahead half-size) limit)))
        (- speed)
        speed)))

(define (sample-keep-off-walls ball)
  (let ((v (object->velocity ball))
        (p (object->position ball))
        (size (object->size ball)))
    (set-object-velocity!
     ball
     (sample-turned-from-walls (car v) (car p) (/ (car size) 2) sample-width)
     0
     (sample-turned-from-walls (caddr v) (caddr p) (/ (caddr size) 2) sample-depth))))

;; A ball turns back along each axis on which it moves towards the object it
;; hit; the world object stands for the walls of the world box.
(define (sample-bounce ball other)
  (if (= (object->id other) 0)
      (sample-keep-off-walls ball)
      (let* ((v (object->velocity ball))
             (p (object->position ball))
             (q (object->position other))
             (vx (car v)) (vz (caddr v))
             (dx (- (car q) (car p)))
             (dz (- (caddr q) (caddr p))))
        (set-object-velocity! ball
                              (if (> (* vx dx) 0) (- vx) vx)
                              0
                              (if (> (* vz dz) 0) (- vz) vz)))))

;; The beacon blinks by its state: its model glows in the stand state and is
;; dim in the run state, so it stays in sight.
(define (sample-blink beacon)
  (set-object-state! beacon (if (= (object->state beacon) stand-state) run-state stand-state)))

(define (sample-picked object)
  (broadcast (sample-console
              (string-append "Someone picked object "
                             (number->string (object->id object)))
              0.5 0.5 1.0)))

(define (sample-say role text)
  (broadcast (sample-console (string-append (role->name role) " says: " text)
                             1.0 0.6 0.2)))

(define (sample-leave role)
  (broadcast (sample-console (string-append (role->name role) " has left.")
                             0.7 0.7 0.7)))

;; What a viewer sees: far enough for the whole box, from above one wall.
(define (sample-overview role)
  (send-to-client role '(set-far-plane-distance 90))
  (send-to-client role '(set-fixed-camera 20 14 1 1.5708 -0.55)))

;; A pilot's camera rides behind and above the ball.
(define (sample-follow role ball)
  (send-to-client role '(set-far-plane-distance 90))
  (send-to-client role (list 'set-follow-camera 0 -4 8 (object->id ball))))

;; Pilots: each takes the ball that no pilot drives yet, if there is one.
(define (pilot-ball role)
  (object-property role 'ball))

(define (pilot-start role)
  (let loop ((balls (sample-objects-of-kind 'ball)))
    (cond ((null? balls)
           (sample-overview role)
           (send-to-client role (sample-console "Every ball has a pilot; you watch." 1.0 1.0 0.0)))
          ((object-property (car balls) 'pilot) (loop (cdr balls)))
          (else
           (set-object-property! (car balls) 'pilot role)
           (set-object-property! role 'ball (car balls))
           (set-object-property! role 'target (object->id (car balls)))
           (sample-follow role (car balls))
           (send-to-client role (sample-console
                                 (string-append "You drive ball "
                                                (number->string (object->id (car balls))))
                                 0.0 1.0 0.0))))))

(define (pilot-boost role)
  (let ((ball (pilot-ball role)))
    (if ball
        (let* ((v (object->velocity ball))
               (speed (sqrt (+ (* (car v) (car v)) (* (caddr v) (caddr v)))))
               (k (if (> speed (* 4 sample-speed)) 1 1.5)))
          (set-object-velocity! ball (* k (car v)) 0 (* k (caddr v)))))))

(define (pilot-thrust role on)
  (let ((ball (pilot-ball role)))
    (if ball
        (let ((v (object->velocity ball))
              (k (if on 2 0.5)))
          (set-object-velocity! ball (* k (car v)) 0 (* k (caddr v)))))))

(define (pilot-spin role on)
  (let ((ball (pilot-ball role)))
    (if ball
        (set-object-angular-velocity! ball (if on 6 0)))))

(define (pilot-leave role)
  (let ((ball (pilot-ball role)))
    (if (and ball (does-object-exist? (object->id ball)))
        (begin
          (set-object-property! ball 'pilot #f)
          (set-object-angular-velocity! ball 0))))
  (sample-leave role))

;; Watchers count, drop crates that vanish after a while, and light the world.
(define (watcher-start role)
  (sample-overview role)
  (send-to-client role (sample-console "You watch the sample world." 0.0 1.0 0.0)))

(define (watcher-census role)
  (send-to-client role (sample-console
                        (string-append (number->string (length (alive-objects)))
                                       " objects are alive")
                        1.0 1.0 1.0)))

(define (watcher-drop-crate role)
  (let ((x (+ 2 (random (- sample-width 4))))
        (z (+ 2 (random (- sample-depth 4)))))
    (let ((crate (make-crate x 0 z (* 0.1 (random 31)))))
      (react-to-delayed-periodic-event crate 20 -1 '(vanish)))))

(define (watcher-floodlight role on)
  (for-each (lambda (light)
              (set-light-color! light (if on 1 0.6) (if on 1 0.6) (if on 1 0.7)))
            (sample-objects-of-kind 'light)))

;; Set-up: the balls roll and keep off the walls, the beacon turns and
;; blinks, the light is marked.
(for-each (lambda (light) (set-object-property! light 'kind 'light))
          (let loop ((objects (alive-objects)) (found '()))
            (cond ((null? objects) found)
                  ((light? (car objects)) (loop (cdr objects) (cons (car objects) found)))
                  (else (loop (cdr objects) found)))))
(let ((balls (sample-objects-of-kind 'ball)))
  (if (pair? balls)
      (set-object-velocity! (car balls) sample-speed 0 0.7))
  (if (and (pair? balls) (pair? (cdr balls)))
      (set-object-velocity! (cadr balls) 0.5 0 sample-speed))
  (for-each (lambda (ball)
              (react-to-delayed-periodic-event ball server-cycle-length server-cycle-length
                                              '(keep-off-walls)))
            balls))
(for-each (lambda (beacon)
            (set-object-angular-velocity! beacon 1)
            (react-to-delayed-periodic-event beacon 1 1 '(blink)))
          (sample-objects-of-kind 'beacon))
