;; What the world host requires of the shared Scheme files: the one door
;; through which every object receives its events, and the two list helpers
;; that object types use for their event names.

;; A true value when element is a member of the list, #f otherwise.
(define (is-in? element list)
  (if (memq element list) #t #f))

;; The list without element.
(define (without element list)
  (let loop ((rest list) (kept '()))
    (cond ((null? rest) (reverse kept))
          ((eq? (car rest) element) (loop (cdr rest) kept))
          (else (loop (cdr rest) (cons (car rest) kept))))))

;; (name argument ...) goes to the slot of the object's type named name,
;; called with the object and the arguments; an event without a slot is
;; ignored.
(define (react-to-event object event)
  (let ((slot (hash-ref (object->event-name->slot object) (car event) #f)))
    (if slot
        (apply slot object (cdr event)))))
