// The page's hold on a program's time, linked into every web build with --js-library: GLUT's
// redisplay and elapsed time, answered by the page's study driver when it gives the module one.
//
// A page that creates the module with a `studyHost` runs the program's frames itself:
// glutPostRedisplay hands the host a function that draws one frame, and glutGet(GLUT_ELAPSED_TIME)
// reads the host's clock. Without a host, both are Emscripten's own: one frame per display
// refresh and the wall clock. The event target "!canvas" names the module's own canvas, so two
// programs on one page each watch their own.

mergeInto(LibraryManager.library, {
  $stockGlutPostRedisplay: LibraryManager.library.glutPostRedisplay,
  $stockGlutPostRedisplay__deps: ['$GLUT', '$Browser'],
  $stockGlutGet: LibraryManager.library.glutGet,
  $stockGlutGet__deps: ['$GLUT'],
  $moduleCanvasTarget__deps: ['$specialHTMLTargets'],
  $moduleCanvasTarget__postset: 'specialHTMLTargets["!canvas"] = Module["canvas"];',
  $moduleCanvasTarget: {},

  glutPostRedisplay__deps: ['$GLUT', '$stockGlutPostRedisplay', '$callUserCallback', '$moduleCanvasTarget'],
  glutPostRedisplay: function() {
    var host = Module['studyHost'];
    if (!host) {
      stockGlutPostRedisplay();
      return;
    }
    if (GLUT.displayFunc) {
      host.post(function() {
        callUserCallback(function() {
          {{{ makeDynCall('v', 'GLUT.displayFunc') }}}();
        });
      });
    }
  },

  glutGet__deps: ['$stockGlutGet'],
  glutGet: function(type) {
    var host = Module['studyHost'];
    if (host && type == 700 /* GLUT_ELAPSED_TIME */) {
      return host.elapsedMs();
    }
    return stockGlutGet(type);
  },
});
