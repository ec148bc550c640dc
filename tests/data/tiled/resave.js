// A Tiled extension for the chunk-map tests: map formats that re-save a map as Tiled's own writer does,
// with a chosen tile-layer format ("tmx-csv", "tmx-base64", "tmx-zlib", "tmx-gzip", "tmx-zstd",
// "tmx-xml"), with the first palm decoration flipped horizontally ("tmx-flip"), or with the tileset
// "objects" moved into ../tilesets/objects.tsx ("tmx-external"). Used as
//   tiled --export-map tmx-zlib IN.tmx OUT.tmx
// with the extension in $XDG_CONFIG_HOME/tiled/extensions. The map Tiled hands a format is read-only,
// so each writes it once and edits the copy Tiled reads back.

function reopen(map, fileName) {
    const tmx = tiled.mapFormat("tmx");
    const error = tmx.write(map, fileName);
    if (error) {
        throw new Error(error);
    }
    return tmx.read(fileName);
}

const layerFormats = {
    csv: TileMap.CSV,
    base64: TileMap.Base64,
    zlib: TileMap.Base64Zlib,
    gzip: TileMap.Base64Gzip,
    zstd: TileMap.Base64Zstandard,
    xml: TileMap.XML,
};

for (const key in layerFormats) {
    const format = layerFormats[key];
    tiled.registerMapFormat("tmx-" + key, {
        name: "TMX with " + key + " tile layers",
        extension: "tmx",
        write: function (map, fileName) {
            try {
                const copy = reopen(map, fileName);
                copy.layerDataFormat = format;
                return tiled.mapFormat("tmx").write(copy, fileName) || undefined;
            } catch (e) {
                return "" + e;
            }
        },
    });
}

tiled.registerMapFormat("tmx-flip", {
    name: "TMX with the first palm flipped",
    extension: "tmx",
    write: function (map, fileName) {
        try {
            const copy = reopen(map, fileName);
            for (let i = 0; i < copy.layerCount; ++i) {
                const layer = copy.layerAt(i);
                if (!layer.isObjectLayer) {
                    continue;
                }
                for (const object of layer.objects) {
                    if (object.tile && object.tile.tileset.name == "deco palms") {
                        object.tileFlippedHorizontally = true;
                        return tiled.mapFormat("tmx").write(copy, fileName) || undefined;
                    }
                }
            }
            return "the map holds no palm";
        } catch (e) {
            return "" + e;
        }
    },
});

tiled.registerMapFormat("tmx-external", {
    name: "TMX with the tileset objects external",
    extension: "tmx",
    write: function (map, fileName) {
        try {
            const copy = reopen(map, fileName);
            const objects = copy.tilesets.find(t => t.name == "objects");
            const path = FileInfo.cleanPath(FileInfo.path(fileName) + "/../tilesets/objects.tsx");
            const error = tiled.tilesetFormat("tsx").write(objects, path);
            if (error) {
                return error;
            }
            // A tileset read from a file is detached from it here, so the map's element is pointed at
            // the file by hand; the test has Tiled load and save the result again.
            let file = new TextFile(fileName, TextFile.ReadOnly);
            const text = file.readAll().replace(/<tileset firstgid="(\d+)" name="objects"[^>]*>[\s\S]*?<\/tileset>/,
                                                '<tileset firstgid="$1" source="../tilesets/objects.tsx"/>');
            file.close();
            file = new TextFile(fileName, TextFile.WriteOnly);
            file.write(text);
            file.commit();
            return undefined;
        } catch (e) {
            return "" + e;
        }
    },
});
