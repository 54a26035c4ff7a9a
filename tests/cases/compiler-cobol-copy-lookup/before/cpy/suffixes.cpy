      * never copied: every suffix is tried in the project directory first
