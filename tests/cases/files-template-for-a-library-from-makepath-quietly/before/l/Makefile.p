FROM = l
