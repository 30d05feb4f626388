# Renders a manual page as plain text and writes it into a C++ source, for the desktop
# program's Help > Manual window.
#
#   cmake -DGROFF=... -DINPUT=page.1 -DOUTPUT=manual_text.cpp -P manual_text.cmake
execute_process(
    COMMAND ${GROFF} -man -Tutf8 -P-cbou -rLL=76n -rHY=0 ${INPUT}
    OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff could not render ${INPUT}: ${errors}")
endif()
file(WRITE ${OUTPUT}.new
     "// The manual page as groff renders it for a terminal, made at build time.\n"
     "#include \"app/help_windows.h\"\n\n"
     "const char* const quorvane::kManualText = R\"manual(${text})manual\";\n")
# Written only when it changed, so that an unchanged page compiles nothing again.
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
