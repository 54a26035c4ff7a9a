	TITLE	main
	INCLUDE mac\first.inc
	include 'Id_Vl.Equ'
	INCLUDE <Macros.Inc>
	%include "nasm.inc"
	INCLUDE mac\..\top.inc
	INCLUDE Missing.Inc ; reported as written
	END
