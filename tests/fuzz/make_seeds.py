#!/usr/bin/python3
"""Writes the starting files of the framework's fuzz targets into CORPUS/<target>/: small valid
files of every format and variant the image readers, the inflate decoder and the gzip filter
accept, texts for the font rasteriser, and HTTP responses, command scripts and arguments files.
Pillow and ImageMagick (convert) make the images; the rest is built here.

Usage: make_seeds.py CORPUS
"""
import gzip
import io
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

from PIL import Image

CONVERT = '/usr/bin/convert'
corpus = sys.argv[1]


def put(target, name, data):
    folder = os.path.join(corpus, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as out:
        out.write(data)


def noise(mode, w, h, seed):
    rng = random.Random(seed)
    bands = {'L': 1, 'LA': 2, 'RGB': 3, 'RGBA': 4}[mode]
    return Image.frombytes(mode, (w, h), bytes(rng.randrange(256) for _ in range(w * h * bands)))


def pillow(image, form, **options):
    out = io.BytesIO()
    image.save(out, form, **options)
    return out.getvalue()


def converted(image, suffix, *arguments):
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, 'source.png')
        target = os.path.join(folder, 'target.' + suffix)
        image.save(source)
        subprocess.run([CONVERT, source, *arguments, target], check=True)
        with open(target, 'rb') as made:
            return made.read()


def png_seeds():
    t = 'ruviv_fuzz_PNGReader'
    for mode, w, h in (('L', 5, 3), ('LA', 4, 4), ('RGB', 7, 2), ('RGBA', 3, 5)):
        put(t, 'png-%s.png' % mode, pillow(noise(mode, w, h, 1), 'PNG'))
    put(t, 'png-1bit.png', pillow(noise('L', 9, 3, 2).convert('1'), 'PNG'))
    palette = noise('RGB', 6, 6, 3).quantize(8)
    put(t, 'png-palette.png', pillow(palette, 'PNG'))
    put(t, 'png-palette-trns.png', pillow(palette, 'PNG', transparency=2))
    put(t, 'png-palette-4bit.png', pillow(palette, 'PNG', bits=4))
    put(t, 'png-grey16.png', pillow(noise('L', 4, 3, 4).convert('I;16'), 'PNG'))
    put(t, 'png-interlaced.png', converted(noise('RGB', 11, 9, 5), 'png', '-interlace', 'PNG'))
    put(t, 'png-rgb16.png', converted(noise('RGB', 3, 3, 6), 'png', '-depth', '16'))


def tga_seeds():
    t = 'ruviv_fuzz_TGAReader'
    for mode in ('L', 'RGB', 'RGBA'):
        for orientation in (-1, 1):
            put(t, 'tga-%s-%d.tga' % (mode, orientation),
                pillow(noise(mode, 5, 3, 7), 'TGA', orientation=orientation))
    put(t, 'tga-mapped.tga', pillow(noise('RGB', 6, 4, 8).quantize(16), 'TGA'))
    # 16-bit true colour, and 24-bit stored right to left (descriptor bit 0x10).
    values = b''.join(struct.pack('<H', v) for v in (0x7FFF, 0x8000, 0x001F, 0x03E0, 0x7C00, 0x1234))
    put(t, 'tga-16bit.tga', struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, 3, 2, 16, 0) + values)
    pixels = noise('RGB', 4, 2, 9).tobytes()
    put(t, 'tga-right-to-left.tga', struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, 4, 2, 24, 0x10) + pixels)


def bmp_seeds():
    t = 'ruviv_fuzz_BMPReader'
    put(t, 'bmp-24bit.bmp', pillow(noise('RGB', 3, 4, 10), 'BMP'))
    put(t, 'bmp-8bit.bmp', pillow(noise('RGB', 5, 3, 11).quantize(4), 'BMP'))
    # The same 24-bit image stored top to bottom (negative height).
    top_down = bytearray(pillow(noise('RGB', 3, 2, 12), 'BMP'))
    height = struct.unpack_from('<i', top_down, 22)[0]
    struct.pack_into('<i', top_down, 22, -height)
    put(t, 'bmp-top-down.bmp', bytes(top_down))


def dds_header(w, h, flags, code, bits, masks, mips=0, caps2=0, depth=0):
    header = struct.pack('<4sIIIIIII', b'DDS ', 124, 0x1007, h, w, 0, depth, mips) + bytes(44)
    header += struct.pack('<II4sI4I', 32, flags, code, bits, *masks)
    header += struct.pack('<IIIII', 0x1000, caps2, 0, 0, 0)
    return header


def dds_seeds():
    t = 'ruviv_fuzz_DDSReader'
    for compression in ('dxt1', 'dxt3', 'dxt5'):
        for w, h in ((48, 48), (40, 20)):
            put(t, 'dds-%s-%dx%d.dds' % (compression, w, h),
                converted(noise('RGBA', w, h, 13), 'dds', '-define', 'dds:compression=' + compression))
    put(t, 'dds-plain-mips.dds', converted(noise('RGBA', 8, 8, 14), 'dds', '-define', 'dds:compression=none'))
    plain = (0xFF, 0xFF00, 0xFF0000, 0xFF000000)
    put(t, 'dds-u8x4.dds', dds_header(2, 2, 0x41, b'\0\0\0\0', 32, plain) + bytes(range(16)))
    put(t, 'dds-no-alpha.dds', dds_header(2, 2, 0x40, b'\0\0\0\0', 32, plain) + bytes(range(16)))
    put(t, 'dds-bgr.dds', dds_header(2, 2, 0x40, b'\0\0\0\0', 24, (0xFF0000, 0xFF00, 0xFF, 0)) + bytes(range(12)))
    for name, flags, alpha in (('5551', 0x41, 0x8000), ('4444', 0x41, 0xF000), ('565', 0x40, 0),
                               ('8x2', 0x41, 0xFF00), ('luminance', 0x80000, 0)):
        put(t, 'dds-%s.dds' % name, dds_header(2, 2, flags, b'\0\0\0\0', 16, (0, 0, 0, alpha)) + bytes(range(8)))
    put(t, 'dds-u8.dds', dds_header(4, 2, 0x20000, b'\0\0\0\0', 8, (0xFF, 0, 0, 0)) + bytes(range(8)))
    put(t, 'dds-f16.dds', dds_header(2, 1, 0x4, struct.pack('<I', 111), 0, (0, 0, 0, 0)) + bytes(4))
    put(t, 'dds-volume.dds', dds_header(2, 2, 0x20000, b'\0\0\0\0', 8, (0xFF, 0, 0, 0), depth=2) + bytes(8))
    put(t, 'dds-cube.dds', dds_header(2, 2, 0x41, b'\0\0\0\0', 32, plain, caps2=0xFE00) + bytes(range(96)))


def iff_file(w, h, flags, tiles):
    bitmap = b'TBMP'
    for (x1, y1, x2, y2, packets) in tiles:
        bitmap += b'RGBA' + struct.pack('>IHHHH', 8 + len(packets), x1, y1, x2, y2) + packets
        bitmap += bytes(-len(bitmap) % 4)
    body = b'CIMG' + b'TBHD' + struct.pack('>IIIIIHHI', 24, w, h, 0, flags, 0, len(tiles), 1)
    body += b'FOR4' + struct.pack('>I', len(bitmap)) + bitmap
    return b'FOR4' + struct.pack('>I', len(body)) + body


def iff_seeds():
    t = 'ruviv_fuzz_IFFReader'
    run = lambda count, value: bytes([0x80 | (count - 1), value])
    literal = lambda values: bytes([len(values) - 1]) + bytes(values)
    put(t, 'iff-colour.iff', iff_file(4, 2, 1, [
        (0, 0, 1, 1, literal([1, 2, 3, 4]) + literal([5, 6, 7, 8]) + literal([9, 10, 11, 12])),
        (2, 0, 3, 1, run(4, 50) + run(2, 60) + run(2, 61) + run(4, 70))]))
    put(t, 'iff-alpha.iff', iff_file(2, 2, 3, [
        (0, 0, 1, 0, run(2, 1) + run(2, 2) + run(2, 3) + run(2, 4)),
        (0, 1, 1, 1, literal([5, 6]) + literal([7, 8]) + literal([9, 10]) + literal([11, 12]))]))


def jpg_seeds():
    t = 'ruviv_fuzz_JPGReader'
    image = noise('RGB', 24, 16, 15)
    put(t, 'jpg-baseline.jpg', pillow(image, 'JPEG', quality=70))
    put(t, 'jpg-progressive.jpg', pillow(image, 'JPEG', quality=70, progressive=True))
    put(t, 'jpg-444.jpg', pillow(image, 'JPEG', quality=90, subsampling=0))
    put(t, 'jpg-optimised.jpg', pillow(image, 'JPEG', quality=50, optimize=True))
    put(t, 'jpg-grey.jpg', pillow(noise('L', 13, 7, 16), 'JPEG'))
    put(t, 'jpg-odd-size.jpg', pillow(noise('RGB', 17, 9, 17), 'JPEG', subsampling=2))


def compressed_seeds():
    text = b''.join(b'line %d of the seed text\n' % i for i in range(300))
    data = bytes(random.Random(18).randrange(256) for _ in range(2000))
    for target in ('ruviv_fuzz_Inflate', 'ruviv_fuzz_GzipFilter'):
        gz = subprocess.run(['/usr/bin/gzip', '-c', '-n'], input=text, capture_output=True, check=True).stdout
        put(target, 'gzip.gz', gz)
        put(target, 'gzip-two-members.gz', gz + gzip.compress(data, 1))
        named = subprocess.run(['/usr/bin/gzip', '-c'], input=data, capture_output=True, check=True).stdout
        put(target, 'gzip-stored.gz', gzip.compress(data, 0))
        put(target, 'gzip-named.gz', named)
    for level in (0, 1, 6, 9):
        put('ruviv_fuzz_Inflate', 'zlib-%d.z' % level, zlib.compress(text + data, level))
    put('ruviv_fuzz_GzipFilter', 'plain.txt', text[:200])


def text_seeds():
    # The font target's first byte picks tracking and size; the rest is the text.
    for n, text in enumerate(('Hello, world', 'two\nlines', 'caf\u00e9 \u20ac \U0001F600', 'WWWWWWWW')):
        put('ruviv_fuzz_FontText', 'text-%d.txt' % n, bytes([n * 37]) + text.encode())
    put('ruviv_fuzz_HTTPResponse', 'ok.txt', b'HTTP/1.1 200 OK\r\nContent-Length: 5\r\nServer: seed\r\n\r\nhello')
    put('ruviv_fuzz_HTTPResponse', 'not-found.txt', b'HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\n\r\n')
    put('ruviv_fuzz_HTTPResponse', 'no-length.txt', b'HTTP/1.1 200 OK\r\nconnection: close\n\nbody')
    put('ruviv_fuzz_CommandScript', 'script.txt',
        b'RenderFrame(frame.png)\nAnimate(0.5)\nKeypress(a)\nMousepress(10,20)\nStartFrame()\n'
        b'CollectProfile() Quit()\n')
    put('ruviv_fuzz_CommandScript', 'bad.txt', b'Animate 1\n(x) Quit()trailing\n')
    put('ruviv_fuzz_ArgumentsFile', 'args.txt', b'one two "three four"\r\nfive\tsix\n"open')
    put('ruviv_fuzz_ArgumentsFile', 'lines.txt', b'-level\r\n3\r\n-seed\r\n42\r\n')


def saves_seeds():
    # The save files of the tests' hex fixtures (and two variants); a peer's copy of two records; the demo world's list
    # with a level file after its zero byte.
    here = os.path.dirname(os.path.abspath(__file__))
    for name in ('three_levels', 'fresh_w1_1_record'):
        with open(os.path.join(here, '..', 'data', 'saves', name + '.hex')) as f:
            text = ''.join(line for line in f if not line.startswith('#'))
        data = bytes.fromhex(text)
        if name == 'fresh_w1_1_record':
            data = struct.pack('<ii', 0, 1) + data
        put('pimlox_fuzz_SaveFile', name + '.sav', data)
        if name == 'three_levels':
            # The cloud copy as older builds wrote it, one zero byte longer; and a file of no records.
            put('pimlox_fuzz_SaveFile', 'older-cloud.sav', data + b'\0')
            put('pimlox_fuzz_SaveFile', 'no-records.sav', bytes(len(data)))
    payload = struct.pack('<I', 2) + struct.pack('<IBii', 1, 0x0B, 7, 9) + struct.pack('<IBii', 3, 0x01, 0, 0)
    put('pimlox_fuzz_ProgressPacket', 'two-records.bin', struct.pack('<H', len(payload)) + payload)
    with open(os.path.join(here, '..', '..', 'data', 'content', 'levels', 'level_list.txt'), 'rb') as f:
        put('pimlox_fuzz_LevelList', 'demo.txt', f.read() + b'\0w1_1_a.tmx\n\nw1_1_b.tmx')
    put('pimlox_fuzz_LevelList', 'edge.txt', b'x\nNormal: y\nw1_1.txt\n\nab\nSecret:\ns_1.txt\n\0a\n')


def split_seeds():
    # An 8 x 6 chunk with one rectangle per list, overlapping, one reaching outside the grid; and a count
    # larger than the file.
    def rectangles(*rects):
        return struct.pack('<i', len(rects)) + b''.join(struct.pack('<iiii', *r) for r in rects)
    lists = (rectangles((0, 2, 8, 1)) + rectangles((2, 1, 2, 2)) + rectangles((6, 0, 1, 3)) +
             rectangles((5, 3, 4, 4)) + rectangles((0, 0, 2, 2), (3, 4, 3, 2)))
    put('pimlox_fuzz_Split', 'five-lists.bin', bytes([8, 6]) + lists)
    put('pimlox_fuzz_Split', 'huge-count.bin', bytes([4, 4]) + struct.pack('<i', 0x7FFFFFFF) + lists)


def particle_seeds():
    # Particle messages behind their class byte: every death kind at (10, 20) in cell (3, 4), one with
    # a scale far past the emitter cap, and one message of each other class.
    def death(kind, scale=1.0):
        return bytes([0, 7]) + struct.pack('<Ii2ff2i2ffB', 0, kind, 10.0, 20.0, scale, 3, 4, 2.0, -1.0, 6.0, 1)
    others = (bytes([1, 7]) + struct.pack('<Ii2f2if', 1, 1, 4.0, 5.0, 1, 2, 150.0) +
              bytes([2, 7]) + struct.pack('<I2ffff2i', 2, 4.0, 5.0, 1.0, 9.0, 80.0, 0, 0) +
              bytes([4, 7]) + struct.pack('<Ii2f2f2ii', 4, 0, 2.0, 5.0, 10.0, 5.0, 1, 1, 0) +
              bytes([6, 7]) + struct.pack('<I2f2ff', 6, 1.0, 2.0, 0.5, 0.5, 1.0))
    for name, payload in (('deaths.bin', b''.join(death(k) for k in range(16))),
                          ('huge-scale.bin', death(2, 1e9) + death(7, float('inf'))), ('others.bin', others)):
        put('pimlox_fuzz_particle_packets', name, struct.pack('<H', len(payload)) + payload)


for make in (png_seeds, tga_seeds, bmp_seeds, dds_seeds, iff_seeds, jpg_seeds, compressed_seeds, text_seeds,
             saves_seeds, split_seeds, particle_seeds):
    make()


def physics_seeds():
    # A tiktak message whose band lies under the fixture chunk's tiktak, and boxes standing there, on
    # both sides, with one of not-a-number mass and one of infinite velocity.
    payload = struct.pack('<BffffBB', 29, 21.0, 50.5, 53.5, 90.0, 1, 7)
    message = struct.pack('<H', len(payload)) + payload

    def box(column, row, flags, width, height, mass, vx, vy):
        return bytes([column, row, flags]) + struct.pack('<fffff', width, height, mass, vx, vy)
    boxes = (box(50, 20, 0x80, 1.0, 1.0, 1.0, 0.0, 0.0) + box(21, 10, 0x81, 0.8, 1.2, 2.0, 5.0, 30.0) +
             box(30, 25, 0x10, 1.0, 1.0, float('nan'), -3.0, -40.0) +
             box(40, 5, 0x20, 2.0, 0.5, 0.0, float('inf'), 0.0))
    put('pimlox_fuzz_PhysicsBox', 'fixture.bin', message + boxes)
    put('pimlox_fuzz_PhysicsBox', 'boxes-only.bin', bytes(21) + boxes)


physics_seeds()


def script_seeds():
    # The shipped movement scripts; script states of a move, a jump, a wait and an index past the actions.
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'data', 'content', 'scripts')
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), 'rb') as f:
            put('pimlox_fuzz_ScriptFile', name, f.read())
    put('pimlox_fuzz_ScriptState', 'move.bin', struct.pack('<fBBB', 30.0, 0x0A, 0, 0x05))
    put('pimlox_fuzz_ScriptState', 'jump.bin', struct.pack('<fBBB', 26.0, 0x0B, 1, 1))
    put('pimlox_fuzz_ScriptState', 'wait.bin', struct.pack('<fBBf', 30.0, 0x08, 2, 0.25))
    put('pimlox_fuzz_ScriptState', 'past.bin', struct.pack('<fBB', 30.0, 0x0A, 7))


script_seeds()


def lobby_seeds():
    # One of each lobby message of channel 2 as two hosts exchange them in a join: the list and its
    # answer, the join, the entry with both members, the member notice and the leave.
    def member(user, address):
        return struct.pack('<QB', user, len(address)) + address.encode()
    lobby = 7345678901234567890
    entry = ('version 1\nowner 1717\npid 4242\naddress 127.0.0.1:40001\ntype 2\nmax 2\nmembers 1\n'
             'joinable 1\nname testroom\nheartbeat 1766900000000\n').encode()
    put('platform_fuzz_lobby_control', 'list.bin', struct.pack('<BI', 5, 1))
    put('platform_fuzz_lobby_control', 'lobbies.bin', struct.pack('<BBQH', 6, 1, lobby, len(entry)) + entry)
    put('platform_fuzz_lobby_control', 'join.bin', struct.pack('<BIQQ', 1, 1, 4242, lobby))
    put('platform_fuzz_lobby_control', 'enter-two.bin', struct.pack('<BQBB', 2, lobby, 1, 2) +
        member(1717, '127.0.0.1:40001') + member(4242, '127.0.0.1:40002'))
    put('platform_fuzz_lobby_control', 'enter-full.bin', struct.pack('<BQBB', 2, lobby, 4, 0))
    put('platform_fuzz_lobby_control', 'member.bin', struct.pack('<BQB', 3, lobby, 4) +
        member(4242, '127.0.0.1:40002'))
    put('platform_fuzz_lobby_control', 'leave.bin', struct.pack('<BQQ', 4, lobby, 4242))
    # The packets of the clock and of voice as a member frames them: a ping (the header of an empty
    # buffer), its answer (the echoed stamp) and a voice packet (the format byte and mu-law codes).
    stamp = 12.75
    put('pimlox_fuzz_steam_packet', 'ping.bin', struct.pack('<Bd', 2, stamp) + bytes([0, 0]))
    put('pimlox_fuzz_steam_packet', 'ping-answer.bin', struct.pack('<Bd', 3, stamp + 0.02) +
        bytes([8, 0]) + struct.pack('<d', stamp))
    put('pimlox_fuzz_steam_packet', 'voice.bin', struct.pack('<Bd', 5, stamp) + bytes([1]) +
        bytes((0xff - (i * 13) % 256) for i in range(184)))


lobby_seeds()


def tiled_layer_seeds():
    # The tile layers Tiled itself wrote in each of its layer formats (tests/data/levels/tiled_*.tmx),
    # each headed by its cell count.
    import re
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'data', 'levels')
    for name in sorted(os.listdir(folder)):
        if not name.startswith('tiled_') or not name.endswith('.tmx'):
            continue
        with open(os.path.join(folder, name), 'rb') as f:
            text = f.read()
        for index, layer in enumerate(re.finditer(rb'<layer [^>]*width="(\d+)" height="(\d+)"[^>]*>\s*(<data.*?</data>)',
                                                  text, re.S)):
            cells = int(layer.group(1)) * int(layer.group(2))
            put('pimlox_fuzz_TiledLayerData', '%s-%d.bin' % (name[:-4], index),
                struct.pack('<I', cells) + layer.group(3))


tiled_layer_seeds()


def content_reader_seeds():
    # The readers of the game's content and of the content tools, started from what ships: the
    # localisation tables, sound samples of each layout SDL reads, voice packets, the font faces, and
    # the tools' own descriptions and recipes (one document each).
    import re
    import wave
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
    folder = os.path.join(top, 'data', 'localization')
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), 'rb') as f:
            put('pimlox_fuzz_Localization', name, f.read())
    put('pimlox_fuzz_Localization', 'cut.txt', b'\xef\xbb\xbfMENU_PLAY = Spielen\r\nMENU_QUIT = Ende/nj')
    for channels, width, rate in [(1, 2, 22050), (2, 2, 44100), (1, 1, 11025), (2, 4, 48000)]:
        out = io.BytesIO()
        with wave.open(out, 'wb') as w:
            w.setnchannels(channels)
            w.setsampwidth(width)
            w.setframerate(rate)
            w.writeframes(bytes((i * 37) % 256 for i in range(64 * channels * width)))
        put('platform_fuzz_WavSample', 'wav-%d-%d-%d.wav' % (channels, width, rate), out.getvalue())
    voice = bytes([0x4D]) + bytes((0xff - (i * 13) % 256) for i in range(40))
    put('pimlox_fuzz_voice_packets', 'packets.bin', bytes([len(voice)]) + voice + bytes([3, 0x4D, 1, 2]) +
        bytes([2, 0x00, 7]) + bytes([0]))
    for face in ['DejaVuSans-Bold.ttf', 'DejaVuSans.ttf']:
        path = os.path.join('/usr/share/fonts/truetype/dejavu', face)
        if os.path.exists(path):
            with open(path, 'rb') as f:
                put('ruviv_fuzz_FontFile', face, f.read())
    for sub, target in [('audio', 'tool_fuzz_sfxsynth'), ('models', 'tool_fuzz_ruvvbuild'),
                        ('animations', 'tool_fuzz_ruvvbuild'), ('textures', 'tool_fuzz_recipe'),
                        ('palettes', 'tool_fuzz_recipe')]:
        folder = os.path.join(top, 'assets', sub)
        for name in sorted(os.listdir(folder)):
            if name.endswith('.xml'):
                with open(os.path.join(folder, name), 'rb') as f:
                    put(target, sub + '-' + name, f.read())
    with open(os.path.join(top, 'assets', 'fonts', 'fonts.xml'), 'rb') as f:
        fonts = f.read()
    for index, font in enumerate(re.findall(rb'<font .*?</font>', fonts, re.S)[:3]):
        put('tool_fuzz_recipe', 'font-%d.xml' % index, font)
    with open(os.path.join(top, 'data', 'constants', 'constants.txt'), 'rb') as f:
        put('tool_fuzz_integritytable', 'constants.txt', f.read()[:4096])


content_reader_seeds()
