# Installs the udev rule; runs at install time (cmake --install, cpack).
#
#   TAVRIN_UDEV_RULE       the rule file
#   TAVRIN_UDEV_RULES_DIR  the directory udev reads rules from
#                          (/usr/lib/udev/rules.d on Debian)
#
# udev never reads rules under an arbitrary prefix, so the rule goes to
# TAVRIN_UDEV_RULES_DIR whatever the prefix: under $DESTDIR when the install
# is staged (a package build), else on this machine. When that directory
# cannot be written (a user installing to a prefix of their own, without
# root), the rule goes under the prefix instead, to lib/udev/rules.d, and a
# hint says how to put it in place; the rest of the install goes on.
# True when `dir`, or the nearest directory above it that exists, can be
# written: the install could create it.
function(tavrin_dir_writable dir out)
  set(probe "${dir}")
  while(NOT EXISTS "${probe}")
    get_filename_component(parent "${probe}" DIRECTORY)
    if(parent STREQUAL probe)
      break()
    endif()
    set(probe "${parent}")
  endwhile()
  # `test -w` asks the kernel, which knows about read-only mounts, ACLs and
  # root alike; CMake has no such check of its own.
  execute_process(COMMAND test -w "${probe}" RESULT_VARIABLE status)
  if(status EQUAL 0 AND IS_DIRECTORY "${probe}")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

get_filename_component(tavrin_rule_name "${TAVRIN_UDEV_RULE}" NAME)
set(tavrin_system_rules "$ENV{DESTDIR}${TAVRIN_UDEV_RULES_DIR}")
tavrin_dir_writable("${tavrin_system_rules}" tavrin_system_writable)
if(tavrin_system_writable)
  # file(INSTALL) puts $DESTDIR in front of an absolute destination itself.
  file(INSTALL "${TAVRIN_UDEV_RULE}" DESTINATION "${TAVRIN_UDEV_RULES_DIR}"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
else()
  set(tavrin_prefix_rules "${CMAKE_INSTALL_PREFIX}/lib/udev/rules.d")
  file(INSTALL "${TAVRIN_UDEV_RULE}" DESTINATION "${tavrin_prefix_rules}"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  message(NOTICE
    "udev rule: ${tavrin_system_rules} is not writable, so ${tavrin_rule_name} went to "
    "$ENV{DESTDIR}${tavrin_prefix_rules} instead, where udev does not read it. To let "
    "users open the box without root, run as root:\n"
    "  install -m 644 $ENV{DESTDIR}${tavrin_prefix_rules}/${tavrin_rule_name} "
    "/etc/udev/rules.d/ && udevadm control --reload\n"
    "and replug the box. Configure with -DTAVRIN_INSTALL_UDEV_RULE=OFF to leave the rule "
    "out.")
endif()
