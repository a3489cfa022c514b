
// ---- adaptor, continued after the library
var Chart = module.exports;

// The Canvas the last chart was made on; its animation frames drive the library's.
var boundCanvas = null;

function requestCanvasFrame(callback) {
    if (boundCanvas && boundCanvas.requestAnimationFrame)
        return boundCanvas.requestAnimationFrame(callback);
    callback();
    return 0;
}

function cancelCanvasFrame(handle) {
    if (boundCanvas && boundCanvas.cancelRequestAnimationFrame)
        boundCanvas.cancelRequestAnimationFrame(handle);
}

// A chart on the Canvas; the Canvas gives its size, so the chart is not responsive:
// the page makes a new one when the Canvas changes size.
function create(canvas, config) {
    boundCanvas = canvas;
    config.options = config.options || {};
    config.options.responsive = false;
    config.options.maintainAspectRatio = false;
    return new Chart(canvas.getContext("2d"), config);
}

// A UTF-8 text from an ArrayBuffer (a QByteArray property arrives as one) or a string.
function utf8Text(value) {
    if (value === undefined || value === null)
        return "";
    if (typeof value === "string")
        return value;
    var bytes = new Uint8Array(value);
    var text = "";
    for (var i = 0; i < bytes.length;) {
        var b = bytes[i++];
        var code = b;
        var extra = 0;
        if (b >= 0xF0) { code = b & 0x07; extra = 3; }
        else if (b >= 0xE0) { code = b & 0x0F; extra = 2; }
        else if (b >= 0xC0) { code = b & 0x1F; extra = 1; }
        for (; extra > 0 && i < bytes.length; --extra)
            code = (code << 6) | (bytes[i++] & 0x3F);
        text += String.fromCodePoint(code);
    }
    return text;
}
