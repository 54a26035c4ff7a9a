LIBRARY = p.lib
