FROM = u2
