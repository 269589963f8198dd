CLS
PRINT "Starting the resident store"
SHELL "popstore"
SHELL "vorna" "mail" "store" "animal" "otter"
SHELL "vorna" "mail" "store" "colour" "sea green"
SHELL "vorna" "mail" "lookup" "animal" > "/dev/null"
OPEN "CANVAS.DAT" FOR INPUT AS 1
READ 1 , ANSWER$
CLOSE 1
PRINT "The store keeps for animal" ; ANSWER$
SHELL "popstore" "STOP"
