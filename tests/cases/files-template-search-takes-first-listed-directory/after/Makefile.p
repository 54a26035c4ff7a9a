FROM = cwd
