# wxWidgets 3.2 for MSW: the base and core libraries the program uses, no other
# wx library. Debian's tarball drops the bundled image and XML libraries, so
# the handlers and features built on them are off; zlib is the sysroot's.
# The program's window is a frame with a notebook, static boxes, texts, text
# fields, choices, check boxes, buttons, a status bar, message boxes, a timer
# and the clipboard: the controls, dialogs and subsystems it never uses (the
# net library, grid, data view, calendars, printing, document/view, MDI, the
# other book controls...) are off. Accessibility, drag and drop, OLE and the
# graphics context stay as they are.
# The sources of the objects nothing in the Windows build links (the program
# and its cross-built tests) are taken out of the build files as well: the
# names below. A program that needs one of them fails to link: take its name
# off the list.
unused_sources="
  aboutdlg aboutdlgg accesscmn activex activityindicator addremovectrl animatecmn animateg appprogress arcall
  arcfind archive arttango automtn bannerwindow bmpcbox bmpcboxcmn bmpcboxg bmpsvg busyinfo buttonbar cairo
  calctrl calctrlcmn calctrlg caret choicbkg clrpickercmn clrpickerg cmdproc cmndata colordlg colourdata combog
  commandlinkbutton commandlinkbuttong crashrpt creddlgg data datavcmn datavgen datecontrols datectlg datectrl
  datetimectrl dcgraph dcprint dcpsg dcsvg debughlp dialup dircmn dirctrlcmn dirctrlg docmdi docview dragimag
  dragimgg dropsrc dseldlg dummy dynload editlbox effects fddlgcmn fdrepdlg fileback filectrlcmn filectrlg
  filehistorycmn filepickercmn filepickerg filesys filtall filtfind fontpickercmn fontpickerg fontutilcmn
  fs_arc fs_filter fs_mem fswatcher fswatchercmn fswatcherg gauge gaugecmn gbsizer gdiobj gifdecod graphicc
  graphicsd2d grid gridcmn gridctrl grideditors gridsel headercolcmn headerctrl headerctrlcmn headerctrlg
  helpext helpwin hyperlink hyperlinkg hyperlnkcmn imagall imagfill imaggif imagiff imagjpeg imagpcx imagpng
  imagpnm imagtga imagtiff imagxpm infobar iniconf joystick laywin listbkg lzmastream matrix mdi memory
  metafile mimecmn mimetype minifram mousemanager nativewin notifmsg notifmsgcmn notifmsgg notifmsgrt numdlgg
  numformatter odcombo odcombocmn overlaycmn paper persist pickerbase power preferencescmn preferencesg
  printdlg printps printwin prntbase prntdlgg progdlg progdlgg propdlg rearrangectrl regex richtooltip
  richtooltipcmn richtooltipg rowheightcache sashwin secretstore selstore snglinst sound spinctlg splash
  splitter srchcmn srchctlg sstream stackwalk statbmpg stattextg stdstream tarstrm taskbar taskbarcmn tglbtn
  timectrl timectrlg tipdlg toolbkg treebase treebkg treectlg treectrl treelist uiaction uiactioncmn ustring
  utilsrt uuid valgen valnum vlbox vscroll wizard wrapsizer xmlreshandler xti xtistrm zipstrm zstream"
deps=""
build() {
  local name drop=""
  for name in $unused_sources; do drop+="${drop:+|}$name"; done
  grep -Ev "^ +src/.*/($drop)\.(cpp|c)\$" build/cmake/files.cmake >build/cmake/files.cmake.new
  mv build/cmake/files.cmake.new build/cmake/files.cmake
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
