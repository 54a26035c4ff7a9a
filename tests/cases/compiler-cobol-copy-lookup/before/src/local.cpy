      * never copied: not beside the source either
