"""Writes exchange documents: the envelope, the sections, their records and the encoding.

Shared by samples/make_sample.py (the sample school, written out by hand) and
bench/generate_exchange.py (synthetic schools of any size), so that both write the same XML:

    with ExchangeWriter(out, "ISO-8859-1", comment, "14/09/2026 12:04:37") as w:
        w.section("MATERIAS", records)

A record is a list of field texts (an empty text is written as an empty element) and Comment
objects placed among them. The text is written as it is generated, in blocks; characters that
the encoding lacks become character references.
"""

# Field names, per section (the names are informative only: fields are identified by position).
FIELD_NAMES = {
    "MATERIAS": ["X_OFERTAMATRIG", "X_MATERIAOMG", "D_MATERIAC", "D_ABREVIATURA", "N_HORAS"],
    "ACTIVIDADES": ["X_TIPOACTIVIDAD", "X_ACTIVIDAD", "D_ACTIVIDAD", "L_REQUNIDAD",
                    "L_REQMATERIA"],
    "EMPLEADOS": ["X_EMPLEADO", "F_TOMAPOS", "X_PUESTO", "D_APELLIDO1", "D_APELLIDO2",
                  "D_NOMBRE", "D_DEPARTAMENTO"],
    "DEPENDENCIAS": ["X_DEPENDENCIA", "D_DEPENDENCIA", "N_CAPACIDAD", "D_EDIFICIO"],
    "CURSOS_DEL_CENTRO": ["X_OFERTAMATRIG", "D_OFERTAMATRIG", "D_ABREVIATURA", "D_ETAPA"],
    "UNIDADES": ["X_UNIDAD", "T_NOMBRE", "X_OFERTAMATRIG", "N_ALUMNOS"],
    "TRAMOS_HORARIOS": ["X_TRAMO", "D_TRAMO", "N_INICIO", "N_FIN", "L_LECTIVO"],
    "ANNO_ACADEMICO": ["C_ANNO"],
}


class Comment:
    """An XML comment placed among the fields of a record."""

    def __init__(self, text):
        self.text = text


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


class ExchangeWriter:
    """Writes one document to the binary stream `out`: the XML declaration, `comment` (its text,
    which may span lines), the SERVICIO envelope dated `fecha` and BLOQUE_DATOS, then each
    section as it is given; close() (or leaving the with block) ends the document."""

    def __init__(self, out, encoding, comment, fecha):
        self.out = out
        self.encoding = encoding
        self.parts = []
        self.size = 0
        self.line('<?xml version="1.0" encoding="%s"?>' % encoding)
        self.line("<!--%s-->" % comment)
        self.line('<SERVICIO modulo="HORARIOS" tipo="E" autor="ALDRENA" fecha="%s">' % fecha)
        self.line("  <BLOQUE_DATOS>")

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        if kind is None:
            self.close()

    def line(self, text):
        self.parts.append(text)
        self.parts.append("\n")
        self.size += len(text)
        if self.size > 1 << 16:
            self.flush()

    def flush(self):
        self.out.write("".join(self.parts).encode(self.encoding, errors="xmlcharrefreplace"))
        self.parts = []
        self.size = 0

    def section(self, seq, records, count=None):
        """Writes section `seq` with its records (any iterable); `count` is the number of
        records the section's header states, needed when `records` is not a list."""
        if count is None:
            count = len(records)
        names = FIELD_NAMES[seq]
        self.line('    <grupo_datos seq="%s" registros="%d">' % (seq, count))
        for record in records:
            self.line("      <grupo_datos>")
            position = 0
            for field in record:
                if isinstance(field, Comment):
                    self.line("        <!--%s-->" % field.text)
                    continue
                if field:
                    self.line('        <dato nombre_dato="%s">%s</dato>'
                              % (names[position], escape(field)))
                else:
                    self.line('        <dato nombre_dato="%s"/>' % names[position])
                position += 1
            self.line("      </grupo_datos>")
        self.line("    </grupo_datos>")

    def close(self):
        self.line("  </BLOQUE_DATOS>")
        self.line("</SERVICIO>")
        self.flush()
