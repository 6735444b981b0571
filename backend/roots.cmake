# Concatenates the PEM files INPUTS (a list) into OUT: the root list with the test root added.
set(joined "")
foreach(input ${INPUTS})
  file(READ ${input} text)
  string(APPEND joined "${text}\n")
endforeach()
file(WRITE ${OUT} "${joined}")
