       IDENTIFICATION DIVISION.
       PROGRAM-ID. PROG.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY both.
       COPY suffixes.
       COPY "dotted.txt".
       COPY rec OF lib.
       COPY plain IN nolib.
       COPY nested.
       COPY "cpy/../up.cpy".
       COPY absent.
