       IDENTIFICATION DIVISION.
       PROGRAM-ID. BANK.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
           EXEC SQL INCLUDE SQLCA END-EXEC.
           EXEC SQL INCLUDE sqlda END-EXEC.
           EXEC SQL INCLUDE CUSTREC END-EXEC.
           exec sql
              include
                 'acct.cpy'
           end-exec.
           EXEC SQL INCLUDE NOSUCH END-EXEC.
           EXEC SQL DECLARE C CURSOR FOR SELECT A FROM T END-EXEC.
           EXEC SQL INCLUDE LOCAL END-EXEC.
       PROCEDURE DIVISION.
           STOP RUN.
