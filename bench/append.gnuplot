# Append cost against document size, beside laying out the whole text anew and one memory copy.
# Called by scripts/bench: gnuplot -e "data='FILE'; output='PNG'" bench/append.gnuplot
set terminal pngcairo size 800,520 font ",10"
set output output
set title "Pagoro: appending to the end of the page, against replacing the whole text"
set logscale xy
set xrange [7e4:7e7]
set xlabel "document size"
set xtics ("100 KB" 1e5, "1 MB" 1e6, "10 MB" 1e7, "50 MB" 5e7)
set ylabel "milliseconds per operation (median)"
set key top left
set grid
plot data using 1:2 with linespoints lw 2 title "QPlainTextEdit::setPlainText (whole text)", \
     data using 1:4 with linespoints title "append <br> (Zeilenumbruch)", \
     data using 1:5 with linespoints title "append <tr> (Tabelleneintrag)", \
     data using 1:6 with linespoints title "append text block (Text akzeptieren)", \
     data using 1:3 with linespoints dt 2 title "memcpy of the document"
