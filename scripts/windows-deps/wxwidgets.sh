# wxWidgets 3.2 for MSW: the base and core libraries the program uses, no other
# wx library. Debian's tarball drops the bundled image and XML libraries, so
# the handlers and features built on them are off; zlib is the sysroot's.
# The program's window is a frame with a notebook, static boxes, texts, text
# fields, choices, check boxes, buttons, a status bar, message boxes, a timer
# and the clipboard: the controls, dialogs and subsystems it never uses (the
# net library, grid, data view, calendars, printing, document/view, MDI, the
# other book controls...) are off. Accessibility, drag and drop, OLE and the
# graphics context stay as they are.
deps=""
build() {
  local off=()
  for f in LIBPNG LIBJPEG LIBTIFF EXPAT LIBLZMA REGEX XML XRC HTML WEBVIEW STC RICHTEXT AUI RIBBON PROPGRID \
    WXHTML_HELP MEDIACTRL OPENGL GLCANVAS DEBUGREPORT WEBREQUEST SVG NANOSVG ARTPROVIDER_TANGO; do
    off+=("-DwxUSE_$f=OFF")
  done
  for f in SOCKETS IPV6 PROTOCOL PROTOCOL_HTTP PROTOCOL_FTP PROTOCOL_FILE URL FS_INET GRID DATAVIEWCTRL \
    TREELISTCTRL CALENDARCTRL DATEPICKCTRL TIMEPICKCTRL PRINTING_ARCHITECTURE POSTSCRIPT DOC_VIEW_ARCHITECTURE \
    MDI_ARCHITECTURE MDI RICHTOOLTIP WIZARDDLG ANIMATIONCTRL SPLASH TASKBARICON EDITABLELISTBOX HYPERLINKCTRL \
    ACTIVITYINDICATOR BANNERWINDOW COMMANDLINKBUTTON NOTIFICATION_MESSAGE ADDREMOVECTRL SEARCHCTRL FILECTRL \
    STARTUP_TIPS SASH SPLITTER PREFERENCES_EDITOR ODCOMBOBOX BITMAPCOMBOBOX REARRANGECTRL TREEBOOK \
    TOOLBOOK LISTBOOK CHOICEBOOK JOYSTICK SOUND FSWATCHER SECRETSTORE; do
    off+=("-DwxUSE_$f=OFF")
  done
  cmake_install -DwxBUILD_SHARED=OFF -DwxBUILD_MONOLITHIC=OFF -DwxBUILD_SAMPLES=OFF -DwxBUILD_TESTS=OFF \
    -DwxBUILD_DEMOS=OFF -DwxBUILD_BENCHMARKS=OFF -DwxBUILD_INSTALL=ON -DwxUSE_ZLIB=sys "${off[@]}"
}
