FROM = m
