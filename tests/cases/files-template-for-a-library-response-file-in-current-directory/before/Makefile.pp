LIBRARY = pp.lib
