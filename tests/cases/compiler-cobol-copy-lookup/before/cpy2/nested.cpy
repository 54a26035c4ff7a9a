       COPY inner.
