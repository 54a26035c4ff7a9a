      PROGRAM P
      INCLUDE 'sub\defs.inc'
      include "Dquoted.inc"
      INCLUDE 'lib3.inc'
      INCLUDE 'nowhere.inc'
      END
