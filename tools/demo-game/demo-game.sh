#!/bin/sh
# The demo game of the dev store's packages: shows its title (title.txt, in the folder it is
# started in) in a small window when X offers one, else on its output, and plays until it is
# closed or stopped.
title=$(cat title.txt 2>/dev/null || echo "Jeu de démonstration")
if [ -n "$DISPLAY" ] && command -v xmessage >/dev/null 2>&1; then
  exec xmessage -center -title "$title" "$title — partie en cours"
fi
echo "$title — partie en cours"
while :; do sleep 60; done
