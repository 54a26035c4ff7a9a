      * never copied: the library comes first
