      * never copied
