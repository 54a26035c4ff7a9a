      PROGRAM P
      INCLUDE 'defs.inc'
      include 'lower.inc'
      INCLUDE "dquoted.inc"
      INCLUDE'glued.inc'
C     INCLUDE 'commented.inc'
$INCLUDE:'dollar.inc'
      INCLUDE 'lib3.inc'
      INCLUDE 'sysonly.inc'
      END
