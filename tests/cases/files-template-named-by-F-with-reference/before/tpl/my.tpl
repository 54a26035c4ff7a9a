FROM = tpl
