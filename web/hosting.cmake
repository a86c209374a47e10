# The site as a web host serves it: the tree's published folder (precompressed copies beside the
# large files, as ./run-web --publish writes it) and a representative few of the browser rows run a
# second time against it under nginx at /particles/: a program of each clock, the index, the study
# controls and compare page, the editor's Run, and the same frames when there is a native build.
set(published_dir ${PROJECT_BINARY_DIR}/published)

# brotli at quality 5: the tests check how the copies are served, not how small the best setting
# makes them, and quality 11 takes minutes on the compiler's 74 MB each time the tree is made.
add_custom_target(site_published ALL
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/publish.py ${site_dir} ${published_dir} --brotli-quality 5
  COMMENT "Published site in ${published_dir}"
  VERBATIM)
add_dependencies(site_published site offline_site)

set(nginx_rows "")
add_test(NAME nginx.browser.particles01-particles15
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/program_test.py
                 ${published_dir} ${PROJECT_BINARY_DIR}/screenshots-nginx particles01 particles15)
list(APPEND nginx_rows nginx.browser.particles01-particles15)
add_test(NAME nginx.browser.index COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/index_test.py ${published_dir})
add_test(NAME nginx.study.particles15
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/study/tests/study_test.py ${published_dir} particles15)
add_test(NAME nginx.study.compare.particles03-particles04
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/study/tests/compare_test.py ${published_dir} particles03 particles04)
add_test(NAME nginx.editor.pool
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/editor/tests/editor_test.py ${published_dir} pool)
list(APPEND nginx_rows nginx.browser.index nginx.study.particles15 nginx.study.compare.particles03-particles04 nginx.editor.pool)
if(PARTICLES_REFERENCE_BUILD)
  # A program of each family: every page loads its files alike, and browser.same_frames has all 22.
  add_test(NAME nginx.browser.same_frames
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/same_frames_test.py
                   ${published_dir} ${PARTICLES_REFERENCE_BUILD} ${PROJECT_BINARY_DIR}/same-frames-differences-nginx
                   particles01 particles03 particles05 particles08 particles12 particles15 particles18)
  set_tests_properties(nginx.browser.same_frames PROPERTIES TIMEOUT 600 PROCESSORS 2)
  list(APPEND nginx_rows nginx.browser.same_frames)
endif()
set_tests_properties(${nginx_rows} PROPERTIES ENVIRONMENT PARTICLES_SITE_SERVER=nginx LABELS "browser;nginx")
foreach(row IN LISTS nginx_rows)
  get_test_property(${row} TIMEOUT timeout)
  if(NOT timeout)
    set_tests_properties(${row} PROPERTIES TIMEOUT 300)
  endif()
endforeach()

# The published folder itself, and how web/serve.py and nginx send its copies (no browser).
add_test(NAME web.publish COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/publish_test.py)
set_tests_properties(web.publish PROPERTIES TIMEOUT 120 LABELS "web;nginx")

# embed.html in an <iframe> of a test page, as another site embeds a program.
add_test(NAME browser.embed COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/embed_test.py ${site_dir})
set_tests_properties(browser.embed PROPERTIES TIMEOUT 180 LABELS browser)

# What the service worker keeps: a return visit fetches no compiler, and the pages opened once
# load, draw and compile an edit with the server stopped (nginx's log counts the bytes).
add_test(NAME nginx.offline COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/offline_test.py ${published_dir})
set_tests_properties(nginx.offline PROPERTIES TIMEOUT 600 LABELS "browser;nginx;editor")

# "Save frames a to b as GIF": particles01's frames 101 to 110 against the native program's.
if(PARTICLES_REFERENCE_BUILD)
  add_test(NAME browser.gif COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/gif_test.py ${site_dir} ${PARTICLES_REFERENCE_BUILD})
  set_tests_properties(browser.gif PROPERTIES TIMEOUT 300 LABELS "browser;pictures")
endif()
