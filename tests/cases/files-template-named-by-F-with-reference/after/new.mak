FROM = tpl
###
