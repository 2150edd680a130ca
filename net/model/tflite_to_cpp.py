#!/usr/bin/env python3
"""Writes a TFLite flatbuffer's graph and constant data as a C++ source.

Usage: tflite_to_cpp.py MODEL.tflite SYMBOL OUT.cpp

The source defines `const net::ModelData net::models::SYMBOL` (net/ModelData.h):
the first subgraph's tensors, its operators with their options read into
plain integers, and the constant buffers as bytes. Only the operators the
runner knows are accepted; any other fails the build, naming it.
"""
import struct
import sys

from flatbuffers.table import Table

# BuiltinOperator codes of the TFLite schema, and the runner's names.
BUILTIN = {
    0: "Add", 1: "AveragePool2D", 3: "Conv2D", 4: "DepthwiseConv2D",
    6: "Dequantize", 14: "Logistic", 18: "Mul", 19: "Relu", 21: "Relu6",
    23: "ResizeBilinear", 40: "Mean", 117: "HardSwish",
}
CUSTOM = {"Convolution2DTransposeBias": "TransposeConvBias"}
CUSTOM_CODE = 32
# TensorType codes.
TYPES = {0: "Float32", 1: "Float16", 2: "Int32"}


def field(t, i):
    return t.Offset(4 + 2 * i)


def scalar(t, i, fmt, default):
    o = field(t, i)
    return struct.unpack_from("<" + fmt, t.Bytes, t.Pos + o)[0] if o else default


def tables(t, i):
    o = field(t, i)
    if not o:
        return []
    start = t.Vector(o)
    return [Table(t.Bytes, t.Indirect(start + 4 * k)) for k in range(t.VectorLen(o))]


def ints(t, i):
    o = field(t, i)
    if not o:
        return []
    n = t.VectorLen(o)
    return list(struct.unpack_from("<%di" % n, t.Bytes, t.Vector(o)))


def raw(t, i):
    o = field(t, i)
    if not o:
        return b""
    start = t.Vector(o)
    return bytes(t.Bytes[start:start + t.VectorLen(o)])


def string(t, i):
    o = field(t, i)
    return t.String(t.Pos + o).decode() if o else ""


def options(op, kind, buf):
    """The operator's options as the runner's integers (OpData.options)."""
    o = field(op, 4)
    opts = Table(buf, op.Indirect(op.Pos + o)) if o else None

    def get(i, fmt, default):
        return scalar(opts, i, fmt, default) if opts else default

    if kind == "Conv2D":  # padding, stride w, h, activation, dilation w, h
        return [get(0, "b", 0), get(1, "i", 1), get(2, "i", 1), get(3, "b", 0), get(4, "i", 1), get(5, "i", 1)]
    if kind == "DepthwiseConv2D":  # padding, stride w, h, activation, dilation w, h, depth multiplier
        return [get(0, "b", 0), get(1, "i", 1), get(2, "i", 1), get(4, "b", 0), get(5, "i", 1), get(6, "i", 1),
                get(3, "i", 1)]
    if kind == "AveragePool2D":  # padding, stride w, h, activation, filter w, h
        return [get(0, "b", 0), get(1, "i", 1), get(2, "i", 1), get(5, "b", 0), get(3, "i", 1), get(4, "i", 1)]
    if kind in ("Add", "Mul"):  # activation
        return [get(0, "b", 0)]
    if kind == "Mean":  # keep dims
        return [get(0, "B", 0)]
    if kind == "ResizeBilinear":  # align corners, half pixel centres
        return [get(2, "B", 0), get(3, "B", 0)]
    if kind == "TransposeConvBias":
        # Custom options: TfLiteTransposeConvParams {padding (1 same, 2
        # valid), stride w, stride h}, as the schema's padding (0 same, 1 valid).
        data = raw(op, 5)
        if len(data) != 12:
            raise SystemExit("%s: unexpected options of the transposed convolution" % kind)
        padding, sw, sh = struct.unpack("<3i", data)
        if padding not in (1, 2):
            raise SystemExit("transposed convolution: unknown padding %d" % padding)
        return [padding - 1, sw, sh, 0, 1, 1]
    return []


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    path, symbol, out = sys.argv[1:]
    buf = bytearray(open(path, "rb").read())
    if len(buf) < 8 or buf[4:8] != b"TFL3":
        raise SystemExit("%s: not a TFLite model" % path)
    model = Table(buf, struct.unpack_from("<I", buf, 0)[0])
    codes = []
    for oc in tables(model, 1):
        code = max(scalar(oc, 0, "b", 0), scalar(oc, 3, "i", 0))
        if code == CUSTOM_CODE:
            name = string(oc, 1)
            if name not in CUSTOM:
                raise SystemExit("%s: custom operator %s is not supported" % (path, name))
            codes.append(CUSTOM[name])
        elif code in BUILTIN:
            codes.append(BUILTIN[code])
        else:
            codes.append(None)  # rejected only if used
    subgraphs = tables(model, 2)
    if len(subgraphs) != 1:
        raise SystemExit("%s: %d subgraphs (one expected)" % (path, len(subgraphs)))
    graph = subgraphs[0]
    buffers = tables(model, 4)
    lines = ["// Generated from %s by net/model/tflite_to_cpp.py; do not edit." % path.split("/")[-1],
             '#include "net/ModelData.h"', "", "namespace net::models {", "namespace {"]
    used = {}
    tensors = []
    for t in tables(graph, 0):
        shape = ints(t, 0)
        ttype = scalar(t, 1, "b", 0)
        if ttype not in TYPES:
            raise SystemExit("%s: tensor %s has an unsupported type %d" % (path, string(t, 3), ttype))
        if len(shape) > 4:
            raise SystemExit("%s: tensor %s has rank %d" % (path, string(t, 3), len(shape)))
        b = scalar(t, 2, "I", 0)
        data = raw(buffers[b], 0) if b < len(buffers) else b""
        index = -1
        if data:
            index = used.setdefault(b, len(used))
        tensors.append((shape, TYPES[ttype], index, string(t, 3)))
    for b, index in sorted(used.items(), key=lambda kv: kv[1]):
        data = raw(buffers[b], 0)
        lines.append("alignas(16) const unsigned char kBuffer%d[%d] = {" % (index, len(data)))
        for k in range(0, len(data), 24):
            lines.append("    " + ",".join(str(x) for x in data[k:k + 24]) + ",")
        lines.append("};")
    lines.append("const BufferData kBuffers[] = {")
    for b, index in sorted(used.items(), key=lambda kv: kv[1]):
        lines.append("    {kBuffer%d, sizeof kBuffer%d}," % (index, index))
    lines.append("};")
    lines.append("const TensorData kTensors[] = {")
    for shape, ttype, index, name in tensors:
        dims = ", ".join(str(d) for d in (shape + [0, 0, 0, 0])[:4])
        lines.append('    {{%s}, %d, TensorType::%s, %d, "%s"},' % (dims, len(shape), ttype, index, name))
    lines.append("};")
    lines.append("const OpData kOps[] = {")
    for op in tables(graph, 3):
        kind = codes[scalar(op, 0, "I", 0)]
        if kind is None:
            raise SystemExit("%s: an operator the runner does not know" % path)
        ins = ints(op, 1)
        outs = ints(op, 2)
        if len(ins) > 3 or len(outs) != 1:
            raise SystemExit("%s: %s with %d inputs and %d outputs" % (path, kind, len(ins), len(outs)))
        opts = options(op, kind, buf)
        lines.append("    {OpCode::%s, {%s}, %d, %d, {%s}}," % (
            kind, ", ".join(str(i) for i in (ins + [-1, -1, -1])[:3]), len(ins), outs[0],
            ", ".join(str(v) for v in (opts + [0] * 8)[:8])))
    lines.append("};")
    lines.append("}  // namespace")
    ins, outs = ints(graph, 1), ints(graph, 2)
    if len(ins) != 1 or len(outs) != 1:
        raise SystemExit("%s: %d inputs and %d outputs (one each expected)" % (path, len(ins), len(outs)))
    lines.append("")
    lines.append('extern const ModelData %s{"%s", kTensors, static_cast<int>(std::size(kTensors)), kOps,' % (
        symbol, path.split("/")[-1]))
    lines.append("    static_cast<int>(std::size(kOps)), kBuffers, static_cast<int>(std::size(kBuffers)), %d, %d};" % (
        ins[0], outs[0]))
    lines.append("}  // namespace net::models")
    open(out, "w").write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
