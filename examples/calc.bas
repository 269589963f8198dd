CLS
PRINT "Type a calculation such as 2*PI*3 or 1/3"
INPUT "=" , X
PRINT "result" ; X
PRINT "times three" ; X * 3
PRINT "squared" ; X ^ 2
PRINT "as a variable holds it"
LET X$ = X
PRINT X$
