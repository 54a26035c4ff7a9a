LIBRARY = ll.lib
