# The game's results tables read into R with the types the data dictionary (zodynas.csv) gives
# each column, never guessed: readr guesses a column's type from its first 1000 rows, and a press
# log that starts with mouse presses would make `key` logical and `under` a number, every "Space"
# and "menu" after them NA.
#
#   source("zorvandeliskas.R")
#   tables <- zv_read_tables("P01")   # a game directory, or an unpacked results zip
#   tables$boards; tables$presses; tables$rectangles; tables$path
#
# Base R and readr (Debian: r-base-core, r-cran-readr). The dictionary is the one in the directory
# (`zorvandeliskas --report` writes it beside the report; the page's zip holds it), else the copy
# beside this file (a study server's files come without one), unless another is given.
# Types: integer -> integer (double past R's integers, text past 2^53), decimal -> double,
# datetime -> POSIXct (UTC), flag -> logical, integers -> character (blank-separated), text ->
# character, or a factor whose levels are the dictionary's values where it lists them.

zv_tables <- c(boards = "rezultatai.csv", presses = "paspaudimai.csv",
               rectangles = "lentos.csv", path = "kelias.csv")

# The copy of the dictionary beside this file, found while source() reads it.
zv_bundled_dictionary <- local({
  file <- NA_character_
  for (i in rev(seq_len(sys.nframe()))) {
    f <- sys.frame(i)$ofile
    if (is.character(f)) {
      file <- file.path(dirname(normalizePath(f)), "zodynas.csv")
      break
    }
  }
  file
})

# The dictionary: one row per column of each table, its type and allowed values.
zv_read_dictionary <- function(file) {
  d <- readr::read_csv(file, col_types = readr::cols(.default = readr::col_character()),
                       na = character(), progress = FALSE)
  missing <- setdiff(c("table", "column", "type", "values"), names(d))
  if (length(missing) > 0)
    stop(file, ": not a data dictionary with allowed values (no ", paste(missing, collapse = ", "),
         "): make one with this version's zorvandeliskas --report", call. = FALSE)
  d
}

# Whole numbers: integer where R's integers hold them, else double (exact to 2^53), else text.
zv_whole <- function(x, column) {
  n <- suppressWarnings(as.numeric(x))
  bad <- !is.na(x) & (is.na(n) | n != round(n))
  if (any(bad)) {
    warning(column, ": not a whole number: ", paste(utils::head(unique(x[bad]), 3), collapse = ", "),
            " (kept as text)", call. = FALSE)
    return(x)
  }
  if (all(is.na(n) | abs(n) <= .Machine$integer.max)) return(as.integer(n))
  if (all(is.na(n) | abs(n) <= 2^53)) return(n)
  x
}

zv_flag <- function(x, column) {
  out <- ifelse(x %in% c("1", "true", "TRUE"), TRUE, ifelse(x %in% c("0", "false", "FALSE"), FALSE, NA))
  bad <- !is.na(x) & is.na(out)
  if (any(bad)) warning(column, ": not a flag: ", paste(utils::head(unique(x[bad]), 3), collapse = ", "), call. = FALSE)
  out
}

# A factor whose levels are the allowed values in their order; a value outside them (a newer
# version's) is kept as a level after them, with a warning.
zv_factor <- function(x, values, column) {
  extra <- setdiff(unique(x[!is.na(x)]), values)
  if (length(extra) > 0)
    warning(column, ": values the dictionary does not list: ", paste(extra, collapse = ", "), call. = FALSE)
  factor(x, levels = c(values, extra))
}

zv_column <- function(x, type, values, column) {
  allowed <- if (is.na(values) || values == "") character() else strsplit(values, " ", fixed = TRUE)[[1]]
  switch(type,
         integer = zv_whole(x, column),
         decimal = as.numeric(x),
         datetime = readr::parse_datetime(x, na = ""),
         flag = zv_flag(x, column),
         integers = x,
         if (length(allowed) > 0) zv_factor(x, allowed, column) else x)
}

# One table's file, by the dictionary's rows for `table` (its file name). Every cell is read as
# text first (only an empty cell is missing: a participant may be called "NA"), then each column
# is made its type; a column the dictionary does not know stays text, with a message.
zv_read_table <- function(file, table = basename(file), dictionary) {
  rows <- dictionary[dictionary$table %in% table, ]
  data <- readr::read_csv(file, col_types = readr::cols(.default = readr::col_character()),
                          na = "", progress = FALSE)
  problems <- readr::problems(data)
  if (nrow(problems) > 0) warning(file, ": ", nrow(problems), " rows cut short or too long", call. = FALSE)
  unknown <- setdiff(names(data), rows$column)
  if (length(unknown) > 0) message(file, ": not in the dictionary, kept as text: ", paste(unknown, collapse = ", "))
  for (i in seq_len(nrow(rows))) {
    column <- rows$column[i]
    if (!column %in% names(data)) next  # an earlier format's file
    data[[column]] <- zv_column(data[[column]], rows$type[i], rows$values[i], column)
  }
  data
}

# The directory's own dictionary when it has one with allowed values, else the copy beside this file.
zv_dictionary_for <- function(dir) {
  own <- file.path(dir, "zodynas.csv")
  if (file.exists(own) && "values" %in% strsplit(readLines(own, n = 1, warn = FALSE), ",")[[1]]) return(own)
  if (!is.na(zv_bundled_dictionary) && file.exists(zv_bundled_dictionary)) return(zv_bundled_dictionary)
  stop(own, ": no data dictionary with allowed values: run this version's zorvandeliskas --report --dir ",
       dir, " (it writes zodynas.csv beside the report), or give dictionary =", call. = FALSE)
}

# The four tables of a directory (those that exist), named boards, presses, rectangles and path.
zv_read_tables <- function(dir = ".", dictionary = zv_dictionary_for(dir)) {
  if (is.character(dictionary)) dictionary <- zv_read_dictionary(dictionary)
  out <- list()
  for (name in names(zv_tables)) {
    file <- file.path(dir, zv_tables[[name]])
    if (file.exists(file)) out[[name]] <- zv_read_table(file, zv_tables[[name]], dictionary)
  }
  out
}

# The table `zorvandeliskas --results DIR... --format csv` prints: the history's columns between
# `directory` and `hint_used`.
zv_read_results <- function(file, dictionary) {
  if (is.character(dictionary)) dictionary <- zv_read_dictionary(dictionary)
  zv_read_table(file, c("rezultatai.csv", "--results"), dictionary)
}
