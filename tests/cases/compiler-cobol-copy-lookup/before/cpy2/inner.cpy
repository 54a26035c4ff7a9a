      * never copied: a copybook is not looked for beside the file
