;; What the world host requires of the shared Scheme files beyond
;; utility.scm (which defines is-in? and without, the list helpers of object
;; types and the agenda): the one door through which every object receives
;; its events.

;; (name argument ...) goes to the slot of the object's type named name,
;; called with the object and the arguments; an event without a slot is
;; ignored.
(define (react-to-event object event)
  (let ((slot (hash-ref (object->event-name->slot object) (car event) #f)))
    (if slot
        (apply slot object (cdr event)))))
