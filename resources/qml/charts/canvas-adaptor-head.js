// The chart page's script: the chart library (vendored, see resources/chartjs) between
// this part and canvas-adaptor-tail.js, so that it draws on a QML Canvas.
//
// The library loads as a module when `module` and `exports` exist, which keeps it off
// the QML global object (read-only). Without `document` it takes its basic platform: it
// draws on whatever `getContext('2d')` gives and reads the canvas's width and height.
// Of `window` it reads only the members below: a pixel ratio of 1 (the Canvas scales
// for the screen itself), animation frames from the Canvas, and event hooks it may call
// without effect (a Canvas has no DOM events).
var module = { exports: {} };
var exports = module.exports;
var window = {
    devicePixelRatio: 1,
    requestAnimationFrame: function(callback) { return requestCanvasFrame(callback); },
    cancelAnimationFrame: function(handle) { cancelCanvasFrame(handle); },
    addEventListener: function() {},
    removeEventListener: function() {}
};
