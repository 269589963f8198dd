" Vim syntax file
" Language: vorna statement lists (*.bas): one statement a line, keywords
"           and names in any case, texts in double quotes, no comments.
" Install:  see docs/editors.md (share/vorna/vim in an installed tree).

if exists('b:current_syntax')
  finish
endif

syn case ignore
" Names may end in $ (A$, LEFT$).
syn iskeyword @,48-57,_,$

syn keyword vornaStatement RANDOMIZE RANDOMISE RUN BREAK EXIT OPEN CLOSE READ WRITE SHELL
syn keyword vornaStatement CLS INK PAPER DIM PRINT LET INPUT IF SCREEN BEEP LINE
syn keyword vornaStatement RECTANGLE CIRCLE POINT PIXEL GOTOXY STOP END
" Accepted and skipped: the dialect has no loops and no subroutines.
syn keyword vornaInert FOR NEXT GOSUB RETURN
syn keyword vornaWord THEN ELSE AS
syn keyword vornaConstant VGAHI TEXT FLASHING BLACK BLUE GREEN CYAN RED MAGENTA BROWN
syn keyword vornaConstant LIGHTGRAY DARKGRAY LIGHTBLUE LIGHTGREEN LIGHTCYAN LIGHTRED
syn keyword vornaConstant LIGHTMAGENTA YELLOW WHITE MCGA_SEGMENT TXT_SEGMENT PI
syn keyword vornaKeyVariable INKEY$ KEYPRESSED
syn keyword vornaFunction SIN COS TAN COT ATAN ASIN ACOS ABS SQRT LOG LN EXP NOT RANDOM
syn keyword vornaFunction ASC LEN LEFT$ RIGHT$ MID$ CHR$ CONCAT$ UCASE$ LCASE$
syn keyword vornaOperator AND OR EVAL ERROR

syn match vornaNumber '\<\d\+\%(\.\d*\)\=\>'
syn match vornaNumber '\.\d\+\>'
syn match vornaSeparator '[,;:]'
" A text runs to its closing quote or to the end of the line.
syn region vornaString start=+"+ end=+"+ end=+$+ oneline

hi def link vornaStatement Statement
hi def link vornaInert Todo
hi def link vornaWord Keyword
hi def link vornaConstant Constant
hi def link vornaKeyVariable Identifier
hi def link vornaFunction Function
hi def link vornaOperator Operator
hi def link vornaNumber Number
hi def link vornaSeparator Delimiter
hi def link vornaString String

let b:current_syntax = 'vorna'
