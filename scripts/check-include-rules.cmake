# Fails when a source includes a project header that its room or module may
# not see. Run by the build before anything compiles:
#   cmake -DROOT=<source root> -P scripts/check-include-rules.cmake
#
# The rules, one way only:
#   host/base/     host/base/
#   host/log/      host/base/, host/log/
#   host/strings/  host/base/, host/strings/
#   host/          anything in host/
#   kit/           host/, kit/ (kit/internal/ likewise)
#   product/       host/, kit/, product/
#   runner/        host/, runner/, and kit/notification_contract.h alone
if(NOT ROOT)
  message(FATAL_ERROR "check-include-rules: ROOT is not set")
endif()

# Each rule: a folder (files directly in it) and the regular expression its
# project includes must match.
set(rules
  "host/base|^host/base/"
  "host/log|^host/(base|log)/"
  "host/strings|^host/(base|strings)/"
  "host|^host/"
  "kit|^(host|kit)/"
  "kit/internal|^(host|kit)/"
  "product|^(host|kit|product)/"
  "runner|^(host/|runner/|kit/notification_contract\\.h$)")

set(faults "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(SUBLIST parts 1 -1 allowed)
  list(JOIN allowed "|" allowed)
  file(GLOB files ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cc)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      if(NOT header MATCHES "${allowed}")
        file(RELATIVE_PATH name ${ROOT} ${file})
        string(APPEND faults "  ${name} includes \"${header}\", which ${folder}/ may not see\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "include rules broken:\n${faults}"
          "(the rules are in scripts/check-include-rules.cmake and the README's Layout)")
endif()
