      * never copied: a name with a period gets no suffix
