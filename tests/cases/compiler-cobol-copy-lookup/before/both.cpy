      * never copied: the name as written comes first
