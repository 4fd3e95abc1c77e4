# Copies the demo scenario into the site when the release build has packed it.
if(EXISTS "${FROM}")
  file(COPY_FILE "${FROM}" "${TO}" ONLY_IF_DIFFERENT)
else()
  message(WARNING "No demo at ${FROM}: build the release preset first (scripts/build-web does)")
endif()
