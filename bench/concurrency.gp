# SPDX-License-Identifier: MIT
# Requests per second against clients at a time, from the data file of concurrency.sh:
#   gnuplot -e "data='bench/results/concurrency.dat'; output='bench/results/concurrency.png'" bench/concurrency.gp
# Points are the medians of the rounds, the bars their lowest and highest.
if (!exists("data")) data = 'bench/results/concurrency.dat'
if (!exists("output")) output = 'bench/results/concurrency.png'

set terminal pngcairo size 800,500 font 'Liberation Sans,11'
set output output
# The second line of the title is the data file's first: path, requests, rounds, load.
set title "Kelvomat's HTTP status server against nginx, ab on 127.0.0.1\n" . \
          system("head -1 '" . data . "' | sed 's/^# //'") font ',10'
set xlabel 'clients at a time (ab -c)'
set ylabel 'requests per second'
stats data using 1 nooutput
set logscale x
set xrange [STATS_min / 1.4 : STATS_max * 1.4]
set yrange [0:*]
set format y '%.0f'
set grid
set key bottom right

plot data using 1:2:3:4 with yerrorlines lw 2 pt 7 title 'Kelvomat', \
     data using 1:12:13:14 with yerrorlines lw 2 pt 5 title 'nginx'
